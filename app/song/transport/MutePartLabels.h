#pragma once
// What the mute-your-part button shows and says: the speaker, the user's instrument, its
// accessibility texts and the listen-then-play menu item. Pure; the song screen feeds it the player's
// mutes, the settings and the part's phrase.

#include <QString>

namespace harmolade::mutePartLabels {

// "speaker.slash.fill" while the part is muted, "speaker.wave.2.fill" otherwise.
QString speakerSymbol(bool muted);

// The icon beside the speaker for the "player.instrument" setting: a symbol of the icon table, or
// for bass and drums one of the application's own images. An unknown value draws the guitar.
struct InstrumentIcon {
    QString name;
    bool applicationImage = false;
    bool operator==(const InstrumentIcon&) const = default;
};
InstrumentIcon instrumentIcon(const QString& instrumentSetting);

// "Mute the drums" / "Unmute the drums", from the part's phrase.
QString accessibleName(bool muted, const QString& partPhrase);
// "Listen, then play is on" while listen-then-play is on, else empty.
QString accessibleValue(bool listenThenPlay);

// The context menu item that switches listen-then-play.
struct ListenThenPlayItem {
    QString title;
    QString subtitle;
    QString symbol;
    bool operator==(const ListenThenPlayItem&) const = default;
};
ListenThenPlayItem listenThenPlayItem(bool on);

inline const QString kHelp = QStringLiteral("Mute your part  M");

}  // namespace harmolade::mutePartLabels
