#pragma once
// The chord sheet as a value that QML passes from the song screen to the chord sheet view unopened.

#include <QMetaType>

#include "core/words/ChordSheet.h"

Q_DECLARE_METATYPE(harmolade::ChordSheet)
