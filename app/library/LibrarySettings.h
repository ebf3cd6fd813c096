#pragma once
// The library list's stored choices: the grouping and the order, as the raw texts the choice controls
// show ("Songs", "Recently Added" …). A text that names no choice reads as the default
// (LibraryOrder::fromStoredTexts).

#include <QString>

#include "app/shell/Settings.h"

namespace harmolade::keys {

inline const SettingKey<QString> libraryGrouping{"library.grouping", QStringLiteral("Songs")};
inline const SettingKey<QString> librarySort{"library.sort", QStringLiteral("Recently Added")};

}  // namespace harmolade::keys
