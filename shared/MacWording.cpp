#include "shared/MacWording.h"

#include <array>
#include <utility>

namespace harmolade {

QString macWording(QString text) {
    // The two-word forms must come before "Tap" and "tap". "in Settings" needs no rewrite here:
    // the desktop's settings are called Settings too.
    static const std::array<std::pair<QString, QString>, 9> replacements = {{
        {QStringLiteral("Touch and hold"), QStringLiteral("Click and hold")},
        {QStringLiteral("touch and hold"), QStringLiteral("click and hold")},
        {QStringLiteral("Double-tap"), QStringLiteral("Double-click")},
        {QStringLiteral("double-tap"), QStringLiteral("double-click")},
        {QStringLiteral("Tap"), QStringLiteral("Click")},
        {QStringLiteral("tap"), QStringLiteral("click")},
        {QStringLiteral("on your phone"), QStringLiteral("on your computer")},
        {QStringLiteral("this iPhone"), QStringLiteral("this computer")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
    }};
    for (const auto& [find, replacement] : replacements) text.replace(find, replacement, Qt::CaseSensitive);
    return text;
}

}  // namespace harmolade
