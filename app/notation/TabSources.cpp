/*
 * Describes the ways to get a tab for the current song as an ordered list, and turns the choice of
 * an entry into a signal. sections() builds the list afresh from the song and the recommendation
 * on each call. Both sectionsForViews() and activate() rely on it, so a position in one means the
 * same in the other until a setter changes something and emits changed().
 */
#include "app/notation/TabSources.h"

#include <QVariantMap>

#include "shared/MacWording.h"

namespace harmolade {

namespace {

QString kindName(TabSources::Kind kind) {
    switch (kind) {
    case TabSources::Kind::recommended: return QStringLiteral("recommended");
    case TabSources::Kind::findOnline: return QStringLiteral("findOnline");
    case TabSources::Kind::pickOwn: return QStringLiteral("pickOwn");
    }
    // Reached only for a value without a case above. Leaving out a default lets compilers warn
    // when a new kind is not handled.
    return {};
}

}  // namespace

TabSources::TabSources(QObject* parent) : QObject(parent) {}

void TabSources::setSong(const Song& song) {
    if (song == song_) return;
    song_ = song;
    emit changed();
}

void TabSources::setRecommended(std::optional<Catalog::RecommendedTab> recommended) {
    if (recommended == recommended_) return;
    recommended_ = std::move(recommended);
    emit changed();
}

QString TabSources::searchFooter() const {
    return macWording(QStringLiteral("Searches for Guitar Pro tabs of ") + QString::fromStdString(song_.title) +
                      QStringLiteral(". Tap \u2018Download\u2019 on one in the built-in browser."));
}

std::vector<TabSources::Section> TabSources::sections() const {
    std::vector<Section> sections;
    // This entry shifts the others: "Find online" is at index 1 with a recommendation and at 0
    // without, so an index alone does not tell the kind.
    if (recommended_) {
        sections.push_back({Kind::recommended, QStringLiteral("Use the tab other players use"),
                            QString::fromStdString(recommended_->chosenByLabel()), QStringLiteral("person.2.fill"),
                            macWording(QStringLiteral("Tap \u2018Download\u2019 in the built-in browser."))});
    }
    sections.push_back({Kind::findOnline, QStringLiteral("Find online"), QString(), QStringLiteral("magnifyingglass"),
                        searchFooter()});
    // Shown as stored: it names no gesture.
    sections.push_back({Kind::pickOwn, QStringLiteral("Choose a file"), QString(), QStringLiteral("folder"),
                        QStringLiteral("Any Guitar Pro file (.gp, .gpx, .gp5, .gp4, .gp3).")});
    return sections;
}

QVariantList TabSources::sectionsForViews() const {
    QVariantList list;
    for (const Section& section : sections()) {
        // The views find the values by these keys, and the order of sections() is kept because
        // activate() takes the position.
        list << QVariantMap{{QStringLiteral("kind"), kindName(section.kind)},
                            {QStringLiteral("title"), section.title},
                            {QStringLiteral("caption"), section.caption},
                            {QStringLiteral("icon"), section.icon},
                            {QStringLiteral("footer"), section.footer}};
    }
    return list;
}

void TabSources::activate(int index) {
    const auto list = sections();
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    switch (list[static_cast<std::size_t>(index)].kind) {
    // Safe to dereference: this kind is listed only when recommended_ holds a value, and the list
    // was built just above.
    case Kind::recommended: emit recommendedChosen(*recommended_); break;
    case Kind::findOnline: emit findOnline(); break;
    case Kind::pickOwn: emit pickOwn(); break;
    }
}

}  // namespace harmolade
