/*
 * Hands the palette held by Theme::current() to QML, one getter per property, and looks up a
 * stem's colour by name. The getters keep no copy: the first one to run may build the palette, and
 * so stop the application if theme.json cannot be decoded. Only the motion preference can change
 * while the application runs, so its signal is the only one passed on.
 */
#include "app/shell/ThemePalette.h"

#include "app/shell/Theme.h"

namespace harmolade {

ThemePalette::ThemePalette(QObject* parent) : QObject(parent), motion_(new MotionPreference(this)) {
    connect(motion_, &MotionPreference::reduceMotionChanged, this, &ThemePalette::reduceMotionChanged);
}

QString ThemePalette::name() const { return Theme::current().name; }
QString ThemePalette::colorScheme() const {
    return Theme::current().colorScheme == Theme::ColorScheme::light ? QStringLiteral("light") : QStringLiteral("dark");
}
QColor ThemePalette::ground() const { return Theme::current().ground; }
QColor ThemePalette::surface() const { return Theme::current().surface; }
QColor ThemePalette::raised() const { return Theme::current().raised; }
QColor ThemePalette::ink() const { return Theme::current().ink; }
QColor ThemePalette::muted() const { return Theme::current().muted; }
QColor ThemePalette::tile() const { return Theme::current().tile; }
QColor ThemePalette::mark() const { return Theme::current().mark; }
QColor ThemePalette::onMark() const { return Theme::current().onMark; }
QColor ThemePalette::accent() const { return Theme::current().accent; }
QColor ThemePalette::tricky() const { return Theme::current().tricky; }
QString ThemePalette::pageJSON() const { return Theme::current().pageJSON(); }
bool ThemePalette::reduceMotion() const { return motion_->reduceMotion(); }

QVariant ThemePalette::stemColor(const QString& stem) const {
    const auto& stems = Theme::current().stems;
    const auto it = stems.find(stem);
    // An invalid QVariant reaches QML as undefined, which a view can tell from a real colour such
    // as black.
    return it == stems.end() ? QVariant() : QVariant::fromValue(it->second);
}

}  // namespace harmolade
