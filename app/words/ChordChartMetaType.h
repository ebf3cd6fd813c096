#pragma once
// The chord chart as a value that QML passes from the song screen to the chord views unopened.

#include <QMetaType>

#include "core/chords/ChordChart.h"

Q_DECLARE_METATYPE(harmolade::ChordChart)
