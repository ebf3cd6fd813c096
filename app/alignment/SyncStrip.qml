import QtQuick
import Harmolade.Alignment

// The sync strip: one accessible element over the waveform, its beats and its bar handles.
SyncStripItem {
    Accessible.role: Accessible.Graphic
    Accessible.name: accessibleName
    Accessible.description: accessibleHint
}
