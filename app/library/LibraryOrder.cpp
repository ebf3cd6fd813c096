#include "app/library/LibraryOrder.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include <QHash>

#include "shared/BlankTrimming.h"
#include "shared/TextOrder.h"

namespace harmolade {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// Text whose code units all lie below the combining marks (U+0300) is already in composed form;
// most titles are, and skip the normalizer.
QString composed(const QString& text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    return plain ? text : text.normalized(QString::NormalizationForm_C);
}

// A date as a number that orders like "later than", a missing date below every real one.
double dateValue(const std::optional<Date>& date) {
    return date ? date->sinceReferenceDate : -std::numeric_limits<double>::infinity();
}

// What the sorts compare, worked out at most once per song for one call: the last-played dates and
// practice figures up front (in one compact array), collation keys on first use, one key per distinct
// artist. "Added later" is Song::isAddedLater, the rule every newest-first list of songs shares.
class SortFacts {
public:
    SortFacts(const std::vector<const Song*>& songs, LibraryOrder::Sort sort, const TextOrder& collator)
        : sort_(sort), songs_(songs), collator_(collator), facts_(songs.size()), titles_(songs.size()) {
        for (std::size_t i = 0; i < songs.size(); ++i) {
            const Song& s = *songs[i];
            Facts& f = facts_[i];
            f.played = dateValue(s.lastPlayedAt);
            if (sort != LibraryOrder::Sort::needsPractice) continue;
            f.openSections = s.trickySections ? std::count_if(s.trickySections->begin(), s.trickySections->end(),
                                                              [](const TrickySection& t) { return t.isOpen(); })
                                              : 0;
            f.inProgress = s.isInProgress();
            f.learnedFraction = s.learnedFraction().value_or(1.0);
        }
        if (sort == LibraryOrder::Sort::artist) artists_.assign(songs.size(), nullptr);
    }

    bool before(std::size_t a, std::size_t b) {
        const Facts& p = facts_[a];
        const Facts& q = facts_[b];
        switch (sort_) {
        case LibraryOrder::Sort::recentlyAdded: return Song::isAddedLater(*songs_[a], *songs_[b]);
        case LibraryOrder::Sort::recentlyPlayed:
            return p.played != q.played ? p.played > q.played : Song::isAddedLater(*songs_[a], *songs_[b]);
        case LibraryOrder::Sort::title: return titleBefore(a, b);
        case LibraryOrder::Sort::artist: {
            const int order = artistKey(a).compare(artistKey(b));
            return order != 0 ? order < 0 : titleBefore(a, b);
        }
        case LibraryOrder::Sort::needsPractice:
            if (p.openSections != q.openSections) return p.openSections > q.openSections;
            if (p.inProgress != q.inProgress) return p.inProgress;
            // Only exactly equal fractions go on to the titles.
            if (p.learnedFraction != q.learnedFraction) return p.learnedFraction < q.learnedFraction;
            return titleBefore(a, b);
        }
        return false;
    }

    // The indices in display order; ties keep their given order.
    void sort(std::vector<std::size_t>& indices) {
        if (indices.size() < 2) return;
        std::stable_sort(indices.begin(), indices.end(), [this](std::size_t a, std::size_t b) { return before(a, b); });
    }

private:
    struct Facts {
        double played = 0;
        long openSections = 0;
        bool inProgress = false;
        double learnedFraction = 1.0;  // 1 without a bar count
    };

    bool titleBefore(std::size_t a, std::size_t b) { return titleKey(a).compare(titleKey(b)) < 0; }

    const std::string& titleKey(std::size_t i) {
        if (!titles_[i]) titles_[i] = collator_.sortKey(qText(songs_[i]->title));
        return *titles_[i];
    }
    // A missing artist orders as the empty text, before every other. Songs by one artist share a key,
    // found by the stored text itself, without converting it again.
    const std::string& artistKey(std::size_t i) {
        if (!artists_[i]) {
            const std::string_view artist = songs_[i]->artist ? std::string_view(*songs_[i]->artist) : std::string_view();
            auto found = artistIndex_.find(artist);
            if (found == artistIndex_.end()) {
                artistKeys_.push_back(collator_.sortKey(QString::fromUtf8(artist.data(), static_cast<qsizetype>(artist.size()))));
                found = artistIndex_.emplace(artist, &artistKeys_.back()).first;
            }
            artists_[i] = found->second;
        }
        return *artists_[i];
    }

    LibraryOrder::Sort sort_;
    const std::vector<const Song*>& songs_;
    const TextOrder& collator_;
    std::vector<Facts> facts_;
    std::vector<std::optional<std::string>> titles_;
    std::vector<const std::string*> artists_;  // into artistKeys_; null before first use
    std::deque<std::string> artistKeys_;       // a deque: keys handed out stay where they are
    std::unordered_map<std::string_view, const std::string*> artistIndex_;
};

const std::optional<std::string>& groupField(const Song& song, LibraryOrder::Grouping grouping) {
    static const std::optional<std::string> none;
    switch (grouping) {
    case LibraryOrder::Grouping::artists: return song.artist;
    case LibraryOrder::Grouping::albums: return song.album;
    case LibraryOrder::Grouping::genres: return song.genre;
    case LibraryOrder::Grouping::songs: break;
    }
    return none;
}

// Whether the code point at `at` is a combining mark, which belongs to the character before it.
bool markAt(const QString& text, qsizetype at) {
    if (at >= text.size()) return false;
    char32_t c = text[at].unicode();
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[at], text[at + 1]);
    return QChar::isMark(c);
}

}  // namespace

QString LibraryOrder::rawText(Grouping grouping) {
    switch (grouping) {
    case Grouping::songs: return QStringLiteral("Songs");
    case Grouping::artists: return QStringLiteral("Artists");
    case Grouping::albums: return QStringLiteral("Albums");
    case Grouping::genres: return QStringLiteral("Genres");
    }
    return {};
}

QString LibraryOrder::rawText(Sort sort) {
    switch (sort) {
    case Sort::recentlyAdded: return QStringLiteral("Recently Added");
    case Sort::recentlyPlayed: return QStringLiteral("Recently Played");
    case Sort::title: return QStringLiteral("Title");
    case Sort::artist: return QStringLiteral("Artist");
    case Sort::needsPractice: return QStringLiteral("Needs Practice");
    }
    return {};
}

std::optional<LibraryOrder::Grouping> LibraryOrder::groupingFromRawText(QStringView text) {
    for (const Grouping g : allGroupings)
        if (text == rawText(g)) return g;
    return std::nullopt;
}

std::optional<LibraryOrder::Sort> LibraryOrder::sortFromRawText(QStringView text) {
    for (const Sort s : allSorts)
        if (text == rawText(s)) return s;
    return std::nullopt;
}

std::optional<QString> LibraryOrder::unknownTitle(Grouping grouping) {
    if (grouping == Grouping::songs) return std::nullopt;
    // "Unknown " and the raw text without its last letter: "Unknown Artist".
    const QString raw = rawText(grouping);
    return QStringLiteral("Unknown ") + raw.left(raw.size() - 1);
}

LibraryOrder LibraryOrder::fromStoredTexts(QStringView grouping, QStringView sort, QString query) {
    return LibraryOrder{groupingFromRawText(grouping).value_or(Grouping::songs),
                        sortFromRawText(sort).value_or(Sort::recentlyAdded), std::move(query)};
}

bool LibraryOrder::contains(const QString& text, const QString& trimmedQuery) {
    if (trimmedQuery.isEmpty()) return false;
    const QString query = composed(trimmedQuery);
    const QString searched = composed(text);
    // A hit that ends inside a character ("e" of "e" + a combining accent) is no hit.
    for (qsizetype from = 0;;) {
        const qsizetype at = searched.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0) return false;
        if (!markAt(searched, at + query.size())) return true;
        from = at + 1;
    }
}

std::vector<const Song*> LibraryOrder::filtered(const std::vector<Song>& songs) const {
    std::vector<const Song*> kept;
    kept.reserve(songs.size());
    const QString trimmed = composed(trimmedBlanks(query));
    if (trimmed.isEmpty()) {
        for (const Song& s : songs) kept.push_back(&s);
        return kept;
    }
    const auto matches = [&trimmed](const std::optional<std::string>& field) {
        return field && contains(qText(*field), trimmed);
    };
    for (const Song& s : songs)
        if (contains(qText(s.title), trimmed) || matches(s.artist) || matches(s.album) || matches(s.genre))
            kept.push_back(&s);
    return kept;
}

std::vector<const Song*> LibraryOrder::sorted(std::vector<const Song*> songs) const {
    const TextOrder collator;
    SortFacts facts(songs, sort, collator);
    std::vector<std::size_t> order(songs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    facts.sort(order);
    std::vector<const Song*> result;
    result.reserve(songs.size());
    for (const std::size_t i : order) result.push_back(songs[i]);
    return result;
}

std::vector<LibraryOrder::SongSection> LibraryOrder::sections(const std::vector<Song>& songs) const {
    const std::vector<const Song*> kept = filtered(songs);
    // One collator and one set of sort facts for the whole call: each song's figures and keys are
    // worked out once, whichever section it lands in.
    const TextOrder collator;
    SortFacts facts(kept, sort, collator);
    const auto section = [&kept](std::optional<QString> title, const std::vector<std::size_t>& indices) {
        SongSection result{std::move(title), {}};
        result.songs.reserve(indices.size());
        for (const std::size_t i : indices) result.songs.push_back(kept[i]);
        return result;
    };

    if (grouping == Grouping::songs) {
        std::vector<std::size_t> all(kept.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        facts.sort(all);
        return {section(std::nullopt, all)};
    }

    struct Group {
        QString title;
        bool unknown = false;
        std::vector<std::size_t> songs;  // indices into kept
    };
    const QString unknown = *unknownTitle(grouping);
    std::vector<Group> groups;
    QHash<QString, std::size_t> byKey;  // keys as exact texts, canonically equivalent forms as one
    byKey.reserve(static_cast<qsizetype>(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto& field = groupField(*kept[i], grouping);
        QString title = field ? trimmedBlanks(qText(*field)) : QString();
        if (title.isEmpty()) title = unknown;
        const QString key = composed(title);
        auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            found = byKey.insert(key, groups.size());
            groups.push_back(Group{title, key == unknown, {}});
        }
        groups[*found].songs.push_back(i);
    }

    // The unknown section last; the others by their titles in the locale's order.
    std::vector<std::string> keys;
    keys.reserve(groups.size());
    for (const Group& g : groups) keys.push_back(collator.sortKey(g.title));
    std::vector<std::size_t> order(groups.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (groups[a].unknown != groups[b].unknown) return groups[b].unknown;
        return keys[a].compare(keys[b]) < 0;
    });

    std::vector<SongSection> result;
    result.reserve(groups.size());
    for (const std::size_t g : order) {
        facts.sort(groups[g].songs);
        result.push_back(section(groups[g].title, groups[g].songs));
    }
    return result;
}

}  // namespace harmolade
