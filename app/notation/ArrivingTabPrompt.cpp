/*
 * Leads a waiting tab to a song or drops it. The importer holds the tab; this class adds only
 * whether the picker is showing, and works out the title, the buttons and the dialog's visibility
 * from the two. A button press goes through trigger, which attaches the tab, drops it or opens the
 * picker. The picker then ends in picked or cancelled, and both clear the picking state.
 */
#include "app/notation/ArrivingTabPrompt.h"

#include <QVariantMap>

#include "app/preparation/SongImporter.h"

namespace harmolade {

namespace {

QString songTitle(const Song& song) { return QString::fromStdString(song.title); }

}  // namespace

ArrivingTabPrompt::ArrivingTabPrompt(SongImporter& importer, SongLibrary& library, QObject* parent)
    : QObject(parent), importer_(importer), picker_(library) {
    connect(&importer_, &SongImporter::arrivingTabChanged, this, &ArrivingTabPrompt::changed);
    connect(&picker_, &TabSongPicker::picked, this, [this](const Song& song) {
        // Attached before the picker closes, so that its closing finds no tab left to drop.
        importer_.acceptArrivingTab(song, "file");
        setPicking(false);
    });
    // Takes the same path as the view's own report that the picker closed, so both may arrive for
    // one closing.
    connect(&picker_, &TabSongPicker::cancelled, this, [this] { pickerDismissed(); });
}

bool ArrivingTabPrompt::asking() const { return importer_.hasArrivingTab() && !picking_; }

QString ArrivingTabPrompt::title() const {
    const auto& tab = importer_.arrivingTab();
    if (tab && tab->suggested) return QStringLiteral("Use this tab for \u201C") + songTitle(*tab->suggested) + QStringLiteral("\u201D?");
    return QStringLiteral("Which song is this tab for?");
}

std::vector<ArrivingTabPrompt::Button> ArrivingTabPrompt::actions() const {
    const auto& tab = importer_.arrivingTab();
    std::vector<Button> buttons;
    if (tab && tab->suggested) {
        buttons.push_back({Action::useSuggested, QStringLiteral("Use for ") + songTitle(*tab->suggested)});
        buttons.push_back({Action::anotherSong, QStringLiteral("Another song\u2026")});
    } else {
        buttons.push_back({Action::chooseSong, QStringLiteral("Choose a song\u2026")});
    }
    buttons.push_back({Action::cancel, QStringLiteral("Cancel")});
    return buttons;
}

QVariantList ArrivingTabPrompt::actionsForViews() const {
    QVariantList list;
    // The list keeps the order of actions(), since trigger takes a position in it.
    for (const Button& button : actions())
        list << QVariantMap{{QStringLiteral("text"), button.text}, {QStringLiteral("cancel"), button.action == Action::cancel}};
    return list;
}

void ArrivingTabPrompt::trigger(int index) {
    // Built afresh, so the index is read against the tab as it is now. With a suggestion, 1 means
    // another song; without one, 1 means cancel. An index outside the list does nothing.
    const auto buttons = actions();
    if (index < 0 || index >= static_cast<int>(buttons.size())) return;
    switch (buttons[static_cast<std::size_t>(index)].action) {
    // This button exists only when there is a tab with a suggestion, so both can be dereferenced
    // here.
    case Action::useSuggested:
        // The suggestion as it was when the tab arrived.
        importer_.acceptArrivingTab(*importer_.arrivingTab()->suggested, "safari_download");
        break;
    case Action::anotherSong:
    case Action::chooseSong:
        // The picker is on its way before the dialog closes, so the closing keeps the tab.
        picker_.setQuery(QString());
        setPicking(true);
        break;
    case Action::cancel:
        importer_.dismissArrivingTab();
        break;
    }
}

void ArrivingTabPrompt::dialogClosed() {
    if (!picking_) importer_.dismissArrivingTab();
}

void ArrivingTabPrompt::pickerDismissed() {
    setPicking(false);
    // After a pick the tab has already been attached, so a late closing of the picker finds
    // nothing to drop.
    if (importer_.hasArrivingTab()) importer_.dismissArrivingTab();
}

void ArrivingTabPrompt::setPicking(bool picking) {
    if (picking_ == picking) return;
    picking_ = picking;
    emit changed();
}

}  // namespace harmolade
