#pragma once
// The words settings, "words.*": whether words are transcribed without asking, and whether swear
// words are shown unmasked.

#include <QString>

#include "app/shell/Settings.h"

namespace harmolade::keys {

// "on" or "off" once the user answered; empty (and any other text) counts as off.
inline const SettingKey<QString> wordsAutomatic{"words.automatic", QString()};
inline const SettingKey<bool> wordsSwearWords{"words.swearWords", false};

}  // namespace harmolade::keys
