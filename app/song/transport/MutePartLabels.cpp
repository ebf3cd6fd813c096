/*
 * Turns the mute state, the instrument setting and the listen-then-play switch into symbols and
 * wording. The functions keep no state, so the caller has to ask again whenever an input changes.
 */
#include "app/song/transport/MutePartLabels.h"

#include "app/practice/Instrument.h"

namespace harmolade::mutePartLabels {

QString speakerSymbol(bool muted) {
    return muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

// The flag in the result tells the view where to look the name up: true for the application's own
// images, false for the symbol table. Pairing a name with the wrong flag would send the view to
// the wrong source.
InstrumentIcon instrumentIcon(const QString& instrumentSetting) {
    const std::optional<Instrument> instrument = instrumentFromRaw(instrumentSetting.toStdString());
    // A setting that names no instrument is treated as guitar, which leaves the switch for the
    // shared return below.
    switch (instrument.value_or(Instrument::guitar)) {
    case Instrument::bass:
        return {QStringLiteral("instrument.bass"), true};
    case Instrument::drums:
        return {QStringLiteral("instrument.drums"), true};
    case Instrument::keys:
        return {QStringLiteral("pianokeys"), false};
    case Instrument::vocals:
        return {QStringLiteral("music.mic"), false};
    case Instrument::guitar:
        break;
    }
    return {QStringLiteral("guitars"), false};
}

// The phrase follows the verb directly, so it has to bring its own article, as in "the drums".
QString accessibleName(bool muted, const QString& partPhrase) {
    return (muted ? QStringLiteral("Unmute ") : QStringLiteral("Mute ")) + partPhrase;
}

QString accessibleValue(bool listenThenPlay) {
    return listenThenPlay ? QStringLiteral("Listen, then play is on") : QString();
}

// The title names what a tap will do, while the symbol shows the present state: when on, it offers
// to turn off and the ear is filled.
ListenThenPlayItem listenThenPlayItem(bool on) {
    const QString subtitle = QStringLiteral("Loops alternate: hear it, then play it");
    if (on) {
        return {QStringLiteral("Turn off Listen, then play"), subtitle, QStringLiteral("ear.fill")};
    }
    return {QStringLiteral("Listen, then play"), subtitle, QStringLiteral("ear")};
}

}  // namespace harmolade::mutePartLabels
