/*
 * Answers a search by filtering the shared library read on the calling thread. `find` waits for
 * the contents and turns a missing result or an unreadable library into a failure; otherwise it
 * passes the songs to `matches`, which calls `hit` for the items it keeps. The future it returns
 * is already finished, whichever way the search went.
 */
#include "shared/finding/MusicAppSearch.h"

#include <QFileInfo>

#include "shared/MacWording.h"
#include "shared/finding/SearchWords.h"

namespace harmolade {

QString MusicAppSearch::description(Access access) {
    switch (access) {
    case Access::waiting:
        return QStringLiteral("Still reading your Music library.");
    case Access::denied:
        return QStringLiteral("Harmolade can't read your Music library.");
    }
    return {};
}

QString MusicAppSearch::protectedReason() {
    return QStringLiteral("Apple Music songs are protected, so Harmolade can't split them");
}

QString MusicAppSearch::notDownloadedReason() { return macWording(QStringLiteral("Not downloaded to this Mac")); }

MusicAppSearch::MusicAppSearch(std::shared_ptr<MusicLibraryLoad> load, std::chrono::milliseconds wait)
    : load_(std::move(load)), wait_(wait) {
    Q_ASSERT(load_);
}

QString MusicAppSearch::id() const { return QStringLiteral("music"); }

QString MusicAppSearch::name() const { return QStringLiteral("Music library"); }

QString MusicAppSearch::symbol() const { return QStringLiteral("music.note"); }

MusicLibraryLoad::Contents MusicAppSearch::loadedWithin(std::chrono::milliseconds wait, std::stop_token stop) const {
    return load_->loadedWithin(wait, stop);
}

FoundSong MusicAppSearch::hit(const MusicItem& item) {
    FoundSong found;
    found.id = QStringLiteral("music/") + QString::number(item.persistentID);
    found.title = item.title;
    found.artist = item.artist;
    found.album = item.album;
    // Floating-point division keeps the fraction: 215500 ms gives 215.5 s.
    found.duration = static_cast<double>(item.totalTime) / 1000.0;
    if (item.location) found.detail = QFileInfo(item.location->path()).suffix().toUpper();

    // Protection is tested first, so a protected song stays unavailable even when its file is on
    // disk. The disk is asked again for each unprotected hit with a location, since the library's
    // read may be much older than this search.
    if (item.isDRMProtected)
        found.origin = FoundSong::Unavailable{protectedReason()};
    else if (item.location && QFileInfo(item.location->toLocalFile()).isFile())
        found.origin = FoundSong::File{*item.location};
    else
        found.origin = FoundSong::Unavailable{notDownloadedReason()};
    return found;
}

std::vector<FoundSong> MusicAppSearch::matches(const std::vector<MusicItem>& songs, const QString& text) {
    // Blank text gives no words, and then the first items up to the limit match.
    const QStringList words = searchWords::exactWords(text);
    std::vector<FoundSong> hits;
    for (const MusicItem& item : songs) {
        if (!searchWords::holdsEvery(searchWords::exactHaystack({item.title, item.artist, item.album}), words)) continue;
        hits.push_back(hit(item));
        // Tested after the push, so the scan ends with the 25th hit and later items cost no file
        // check.
        if (static_cast<int>(hits.size()) == limit) break;
    }
    return hits;
}

QFuture<SearchAnswer> MusicAppSearch::find(const QString& text, std::stop_token stop) const {
    const MusicLibraryLoad::Contents contents = loadedWithin(wait_, stop);
    // Also reached when `stop` cuts the wait short before the read is delivered.
    if (!contents) return QtFuture::makeReadyFuture(SearchAnswer(SearchFailure{description(Access::waiting)}));
    // A missing library is no failure: its empty song list goes on to an answer without hits.
    if (contents->state == MusicLibraryContents::State::unreadable)
        return QtFuture::makeReadyFuture(SearchAnswer(SearchFailure{description(Access::denied)}));
    return QtFuture::makeReadyFuture(SearchAnswer(matches(contents->songs, text)));
}

}  // namespace harmolade
