import QtQuick

// Clips what it holds to a rounded rectangle of its own size. The software renderer has no shader
// effects, so there the corners stay square and only the rectangle clips.
Item {
    id: clipper
    property real radius: 0
    default property alias content: holder.data

    readonly property bool rounded: GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown

    Item {
        id: holder
        anchors.fill: parent
        clip: true
        layer.enabled: clipper.rounded && clipper.radius > 0
        layer.effect: ShaderEffect {
            readonly property size itemSize: Qt.size(holder.width, holder.height)
            readonly property real cornerRadius: clipper.radius
            fragmentShader: "qrc:/Harmolade/Shell/shaders/roundedcorners.frag.qsb"
        }
    }
}
