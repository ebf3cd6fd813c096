#include "app/input/SongKey.h"

#include <array>

namespace harmolade {

namespace {

constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isPrintable(const QString& text) {
    if (text.isEmpty()) return false;
    const char16_t first = text.front().unicode();
    return first >= 0x20 && first != 0x7F && !(first >= 0x80 && first < 0xA0);
}

// One-character texts for printable ASCII, made once, so that naming the common keys copies a
// shared text instead of allocating one on every press.
const QString& asciiText(char32_t code) {
    static const auto texts = [] {
        std::array<QString, 128> made;
        for (char32_t c = 0x20; c < 0x7F; ++c) made[c] = QString(QChar(c));
        return made;
    }();
    return texts[code];
}

// The character a key code stands for, lower-case for letters unless Shift is held. Qt names
// letter keys by their capital; other keys already carry the symbol of their shift level.
QString characterOfKey(int qtKey, bool shift) {
    if (qtKey < 0x20 || qtKey >= Qt::Key_Escape || qtKey == 0x7F) return {};
    char32_t code = static_cast<char32_t>(qtKey);
    if (!shift) code = QChar::toLower(code);
    if (code < 0x80) return asciiText(code);
    return QString::fromUcs4(&code, 1);
}

}  // namespace

QString SongKey::namedKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("Enter");
    case Qt::Key_Space: return QStringLiteral(" ");
    case Qt::Key_Backspace: return QStringLiteral("Backspace");
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_F5: return QStringLiteral("F5");
    case Qt::Key_F6: return QStringLiteral("F6");
    case Qt::Key_F9: return QStringLiteral("F9");
    case Qt::Key_F11: return QStringLiteral("F11");
    case Qt::Key_Insert:
    case Qt::Key_Help: return QStringLiteral("Insert");
    case Qt::Key_Home: return QStringLiteral("Home");
    case Qt::Key_PageUp: return QStringLiteral("PageUp");
    case Qt::Key_Delete: return QStringLiteral("Delete");
    case Qt::Key_End: return QStringLiteral("End");
    case Qt::Key_PageDown: return QStringLiteral("PageDown");
    case Qt::Key_Left: return QStringLiteral("ArrowLeft");
    case Qt::Key_Right: return QStringLiteral("ArrowRight");
    case Qt::Key_Down: return QStringLiteral("ArrowDown");
    case Qt::Key_Up: return QStringLiteral("ArrowUp");
    default: return {};
    }
}

std::optional<SongKey> SongKey::fromEvent(const QKeyEvent& event) {
    const int qtKey = event.key();
    // Tab keeps moving the keyboard focus.
    if (qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab) return std::nullopt;

    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    QString name = namedKey(qtKey);
    if (name.isEmpty()) {
        // The typed character when no command modifier changes it; with Ctrl, Alt or Super the
        // text is a control character or missing, so the key code names the character instead.
        const QString text = event.text();
        if (!(modifiers & kCommandModifiers) && isPrintable(text))
            name = text;
        else
            name = characterOfKey(qtKey, shift);
    }
    if (name.isEmpty()) return std::nullopt;

    SongKey key;
    key.key = std::move(name);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool super = modifiers.testFlag(Qt::MetaModifier);
    key.mod = control || super;
    key.ctrlOnly = super && !control;
    key.shift = shift;
    key.alt = modifiers.testFlag(Qt::AltModifier);
    key.isRepeat = event.isAutoRepeat();
    return key;
}

}  // namespace harmolade
