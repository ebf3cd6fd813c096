#pragma once
// Texts first written for a phone ("Tap …", "on your phone") shown in desktop wording.

#include <QString>

namespace harmolade {

// Applies a fixed list of case-sensitive substring replacements in order, each to the result of
// the one before. Substrings, not words: "tap" inside a longer word is rewritten too.
QString macWording(QString text);

}  // namespace harmolade
