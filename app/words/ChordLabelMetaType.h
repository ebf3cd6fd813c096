#pragma once
// A chord label and a key as values that QML passes between the song screen and the chord picker unopened.

#include <QMetaType>

#include "core/chords/ChordLabel.h"
#include "core/chords/Key.h"

Q_DECLARE_METATYPE(harmolade::ChordLabel)
Q_DECLARE_METATYPE(harmolade::Key)
