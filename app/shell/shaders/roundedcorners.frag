#version 440
// Keeps the part of the layer inside a rounded rectangle of the item's size, with a one-pixel soft
// edge so the corners are smooth.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;
    float cornerRadius;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    vec2 halfSize = itemSize * 0.5;
    float r = min(cornerRadius, min(halfSize.x, halfSize.y));
    vec2 q = abs(qt_TexCoord0 * itemSize - halfSize) - (halfSize - vec2(r));
    float outside = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float coverage = clamp(0.5 - outside, 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * (coverage * qt_Opacity);
}
