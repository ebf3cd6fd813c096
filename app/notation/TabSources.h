#pragma once
// Where a tab for the open song can come from: the tab other players of the song use (when the
// catalogue recommends one), a search on a tab site in the built-in browser, or a Guitar Pro file
// from the disk. It only lists the choices and reports the click; the song screen acts on it.

#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/shell/Catalog.h"
#include "shared/Song.h"

namespace harmolade {

class TabSources : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // One map per section, in order: kind ("recommended", "findOnline", "pickOwn"), title, caption
    // (empty when none), icon (a symbol of the icon table) and footer.
    Q_PROPERTY(QVariantList sections READ sectionsForViews NOTIFY changed)

public:
    enum class Kind { recommended, findOnline, pickOwn };
    struct Section {
        Kind kind;
        QString title;
        QString caption;
        QString icon;
        QString footer;
        bool operator==(const Section&) const = default;
    };

    explicit TabSources(QObject* parent = nullptr);

    const Song& song() const { return song_; }
    void setSong(const Song& song);
    const std::optional<Catalog::RecommendedTab>& recommended() const { return recommended_; }
    void setRecommended(std::optional<Catalog::RecommendedTab> recommended);

    // Two sections, or three with a recommended tab first.
    std::vector<Section> sections() const;
    QVariantList sectionsForViews() const;
    // "Searches for Guitar Pro tabs of <title>. Click ‘Download’ on one in the built-in browser."
    QString searchFooter() const;

    // A section's row was clicked: only its signal follows.
    Q_INVOKABLE void activate(int section);

signals:
    void changed();
    void findOnline();
    void recommendedChosen(const harmolade::Catalog::RecommendedTab& tab);
    void pickOwn();

private:
    Song song_;
    std::optional<Catalog::RecommendedTab> recommended_;
};

}  // namespace harmolade
