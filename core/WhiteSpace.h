#pragma once
// Unicode white space in UTF-8 text: the space separators, tab and the line breaks (the
// characters with the Unicode White_Space property).

#include <string_view>
#include <vector>

namespace harmolade {

bool isWhiteSpace(char32_t c);

// `text` without white space at either end. Bytes that are not valid UTF-8 count as text.
std::string_view trimmedWhiteSpace(std::string_view text);

// The pieces of `text` between runs of white space, in order; no piece is empty.
std::vector<std::string_view> splitAtWhiteSpace(std::string_view text);

}  // namespace harmolade
