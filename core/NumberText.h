#pragma once
// Numbers as the notation page and other script and text protocols write them: the shortest decimal
// text that reads back as the same value, always with a fraction or an exponent ("1500.0", "0.75"),
// and exponent notation below 1e-4 and above the largest whole number the type holds exactly
// ("1e-05", "9.007199254740994e+15"). Non-finite values are "nan", "inf" and "-inf".

#include <string>

namespace harmolade {

std::string numberText(double value);
// A 32-bit float is written with its own shortest digits: 0.9f is "0.9", not its double's digits.
std::string numberText(float value);

}  // namespace harmolade
