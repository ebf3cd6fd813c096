#pragma once
// The application's one palette, read once from theme.json among the Qt resources.
// A missing or malformed file is a packaging error: the application stops with a message.

#include <map>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringView>

#include "core/Result.h"

namespace harmolade {

struct Theme {
    enum class ColorScheme { light, dark };

    QString name;
    ColorScheme colorScheme = ColorScheme::dark;
    QColor ground;
    QColor surface;
    QColor raised;
    QColor ink;
    QColor muted;
    QColor tile;
    QColor mark;
    QColor onMark;
    QColor accent;
    QColor tricky;
    std::map<QString, QColor> stems;  // stem name → colour; malformed colours left out
    std::map<QString, QString> hex;   // the page table: colour texts as written, stems as "stem-<name>"

    // Where the palette is read from.
    static constexpr char resourcePath[] = ":/Harmolade/theme.json";

    // The palette, built on first use (from any thread, once) and kept for the life of the process.
    static const Theme& current();

    // Reads the theme file at `path`, or stops the application with the decoding error.
    static Theme loadOrStop(const QString& path);

    // Decodes a theme file. The error's message is the one the application stops with.
    static Result<Theme> decode(const QByteArray& json);

    // "#RRGGBB" or "#RRGGBBAA" (the "#" optional, either letter case, spaces and tabs around it) in sRGB.
    static std::optional<QColor> color(QStringView hex);

    // The stems whose colour text is a hex colour.
    static std::map<QString, QColor> stemColors(const std::map<QString, QString>& stems);

    // The page table as one JSON object, keys sorted, for the notation page.
    QString pageJSON() const;
};

}  // namespace harmolade
