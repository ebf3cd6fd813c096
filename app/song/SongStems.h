#pragma once
// What the loaded stems mean on the song screen: which one carries the user's part, which the mix
// lists and how they are named. A song with stems loads one per separated part ("vocals", "bass",
// "drums", "other", and with six parts also "guitar" and "piano"); without them the recording plays
// as the one stem "original".

#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace harmolade {

// The stem of the user's instrument (its raw setting value; one that names no instrument counts as
// guitar): guitar → "guitar", else "other"; keys → "piano", else "other"; bass, drums, vocals → theirs.
std::string partStemName(const QString& instrumentRaw, const std::vector<std::string>& loaded);

// The loaded stems that the mix lists, in the order vocals, guitar, piano, other, bass, drums.
std::vector<std::string> mixStemNames(const std::vector<std::string>& loaded);

bool hasGuitarStem(const std::vector<std::string>& loaded);
// Exactly the one stem "original".
bool playsOriginalOnly(const std::vector<std::string>& loaded);

// "other" reads "Other" beside a guitar stem and "Guitar & keys" without one, "original" reads
// "Original", any other name is shown with a capital first letter.
QString stemLabel(std::string_view name, const std::vector<std::string>& loaded);

}  // namespace harmolade
