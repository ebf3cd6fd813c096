#pragma once
// The answer to sharing chord and word fixes with other players, "edits.shared": "on" shares and
// fetches others' edits, "off" does neither; empty until the user answered.

#include <QString>

#include "app/shell/Settings.h"

namespace harmolade::keys {

inline const SettingKey<QString> editsShared{"edits.shared", QString()};

}  // namespace harmolade::keys
