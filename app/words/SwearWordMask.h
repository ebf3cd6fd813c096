#pragma once
// The masking of English swear words in masked transcription passes: a word of a short built-in list
// keeps its first letter and every later letter becomes "*" ("shit" → "s***"), so a masked word
// always contains "**".

#include <string>
#include <string_view>

namespace harmolade {

// `word` masked when it is one of the list (case-insensitively, whole word only), else unchanged.
std::string maskingSwearWord(std::string_view word);

}  // namespace harmolade
