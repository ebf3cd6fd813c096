/*
 * Builds the how-to texts, fixing the search step at construction and leaving the button's action
 * to a callback.
 */
#include "app/web/TabExplainer.h"

#include "app/web/TabSite.h"
#include "shared/MacWording.h"

namespace harmolade {

// Uses the same tabSearchQuery as the real search, so the words shown match it: title "Song" by
// "Band" reads “Band Song”.
TabExplainer::TabExplainer(const Song& song, std::function<void()> onOpen, QObject* parent)
    : QObject(parent), onOpen_(std::move(onOpen)) {
    std::optional<QString> artist;
    if (song.artist) artist = QString::fromStdString(*song.artist);
    searchStep_ = QStringLiteral("We'll search for “") + tabSearchQuery(QString::fromStdString(song.title), artist) +
                  QStringLiteral("”.");
}

QString TabExplainer::pickStep() const { return QStringLiteral("Pick a version marked Guitar Pro."); }

QString TabExplainer::downloadStep() const {
    return macWording(QStringLiteral("Tap Download. Harmolade adds the tab to your song."));
}

void TabExplainer::open() {
    // Without a callback the button does nothing.
    if (onOpen_) onOpen_();
}

}  // namespace harmolade
