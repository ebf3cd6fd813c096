import QtQuick
import Harmolade.Playback
import Harmolade.Shell

// The play position as text, redrawn on every tick of its clock without redrawing what is around it.
PlainText {
    // The clock to read, and the function from seconds to the text shown.
    property PlaybackClock clock: null
    property var format: null

    text: clock && format ? format(clock.time) : ""
    font.pixelSize: 13  // the callout style; the default fonts' digits are tabular
    color: Theme.muted
}
