#include "app/words/SwearWordMask.h"

#include <algorithm>
#include <array>

namespace harmolade {

namespace {

// Words that are profane in every sense the recogniser's dictionary knows them; words that are also
// names or ordinary words elsewhere ("dick", "cock", "prick", "pissed", "hell") stay out.
constexpr std::array<std::string_view, 47> kSwearWords = {
    "arsehole",     "asshole",       "assholes",      "bastard",  "bastards",   "bitch",     "bitches",
    "bitching",     "bitchy",        "bullshit",      "bullshitter", "bullshitting", "cocksucker", "cunt",
    "dickhead",     "dumbass",       "fuck",          "fucked",   "fucker",     "fuckers",   "fuckin",
    "fucking",      "fucks",         "jackass",       "motherfucker", "motherfuckers", "motherfucking", "pussies",
    "pussy",        "shit",          "shithead",      "shithole", "shitload",   "shits",     "shitstorm",
    "shitting",     "shitty",        "slut",          "sluts",    "slutty",     "twat",      "twats",
    "wank",         "wanker",        "wankers",       "whore",    "whores",
};
static_assert(std::is_sorted(kSwearWords.begin(), kSwearWords.end()), "looked up by bisection");

std::string lowerAscii(std::string_view word) {
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

}  // namespace

std::string maskingSwearWord(std::string_view word) {
    if (!std::binary_search(kSwearWords.begin(), kSwearWords.end(), std::string_view(lowerAscii(word)))) {
        return std::string(word);
    }
    std::string masked(word.substr(0, 1));
    masked.append(word.size() - 1, '*');
    return masked;
}

}  // namespace harmolade
