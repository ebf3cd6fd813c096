#pragma once
// One text search over several sources at once, kept as one section per source in the sources'
// order. Each source's answer fills its own section as it arrives; nothing is merged or ranked across
// sections. Main thread only.

#include <memory>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QString>

#include "shared/finding/FoundSong.h"
#include "shared/finding/SongSearchProvider.h"

class QThreadPool;

namespace harmolade {

class SongFinder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY sectionsChanged)
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY sectionsChanged)

public:
    struct Section {
        using Done = std::vector<FoundSong>;  // may be empty
        using Failed = SearchFailure;
        struct Searching {
            bool operator==(const Searching&) const = default;
        };
        using State = std::variant<Done, Failed, Searching>;

        QString id;  // the provider's
        QString name;
        QString symbol;
        State state = Searching{};

        bool isSearching() const { return std::holds_alternative<Searching>(state); }
        // The hits of a done section; none in the other states.
        const std::vector<FoundSong>& hits() const;

        bool operator==(const Section&) const = default;
    };

    // What a section shows when its provider's search ended without an answer (it broke off).
    static QString unfinishedText();

    // The providers' searches run on `pool` (the application's long-work pool: a search over files
    // walks folders), which must outlive the finder.
    explicit SongFinder(QThreadPool& pool, QObject* parent = nullptr);
    ~SongFinder() override;

    // One section per provider of the latest search, in provider order.
    const std::vector<Section>& sections() const { return sections_; }
    // The trimmed text of the latest search.
    const QString& query() const { return query_; }

    // At least one section waits for its answer.
    bool isSearching() const;
    // The latest search, with a text and at least one source, has ended without anything that can be
    // added: every hit (of every done section) is unavailable; a failed section counts as empty.
    bool nothingFound() const;

    // Searches `text`, trimmed of white space and line breaks, with every provider at once on the
    // global pool. Cancels the search before. A blank text asks nobody and leaves no sections. The
    // future finishes once every provider has answered, also when the search was cancelled meanwhile.
    QFuture<void> search(const QString& text, const SongSearchProviders& providers);
    // The running search writes nothing more; its providers are asked to stop.
    void cancel();

signals:
    // Every assignment notifies, also one that changes nothing.
    void sectionsChanged();
    void queryChanged();

private:
    struct Run;

    class Delivery;

    void setSections(std::vector<Section> sections);
    void answer(const Run& run, const QString& sectionID, const std::optional<SearchAnswer>& answer);

    QThreadPool& pool_;
    std::vector<Section> sections_;
    QString query_;
    std::shared_ptr<Run> current_;
};

}  // namespace harmolade
