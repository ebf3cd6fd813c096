/*
 * Asks a song search service about a title and an artist, picks the best hit out of the JSON reply
 * and writes it into a Song. A look-up sends its request from this object, matches the body on the
 * long-work pool and answers through a future. A back-fill chains such look-ups, each answer
 * leading to the next request, and hands its changes to the library in batches. Titles and artists
 * are compared in normalized form, so case, spacing and punctuation make no difference.
 */
#include "app/shell/SongMetadata.h"

#include <memory>
#include <utility>
#include <vector>

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include "app/shell/AppConfig.h"
#include "app/shell/LongWork.h"
#include "app/shell/Scheduler.h"
#include "app/shell/SongLibrary.h"
#include "core/JsonCoding.h"
#include "shared/BlankTrimming.h"

namespace harmolade {

namespace {

// Words that mark a recording other than the studio original.
constexpr const char* kVariantWords[] = {"single",       "live",  "remix",    "karaoke", "tribute",
                                         "instrumental", "cover", "acoustic", "demo",    "anniversary"};

// Compiled once, on the first call. The blanks before the bracket go with the note, so "A (Edit)
// B" becomes "A B". A bracket without one of the words stays: "(Live)" is not a version note.
const QRegularExpression& versionNote() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(\s*[\(\[][^\)\]]*(remaster|version|edit|mono|stereo|mix)[^\)\]]*[\)\]])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isLetterMarkOrNumber(QChar::Category category) {
    switch (category) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

// An empty text is contained in no text.
bool contains(const QString& text, const QString& part) { return !part.isEmpty() && text.contains(part); }

// A member that is null or a number counts as missing, so get() is reached only for a string.
std::optional<QString> textMember(const json::Json& result, const char* key) {
    const auto member = result.find(key);
    if (member == result.end() || !member->is_string()) return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

// Only web addresses: an address from a reply never becomes a local path.
std::optional<QUrl> artworkAddress(const QString& text) {
    QString resized = text;
    // The size is part of the address, so asking for the larger picture is a text replacement; an
    // address without that size passes through unchanged.
    resized.replace(QStringLiteral("100x100bb"), QStringLiteral("600x600bb"));
    const QUrl url(resized, QUrl::StrictMode);
    // Strict parsing rejects a malformed address instead of repairing it, and the host check turns
    // away relative ones.
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return std::nullopt;
    return url;
}

bool isTransportFailure(QNetworkReply::NetworkError error) {
    // Errors that stand for an HTTP status still come with the server's body, which is read anyway.
    const int code = error;
    // Qt groups its codes by range. A 404 arrives as ContentNotFoundError, 203, which lies between
    // ContentAccessDenied (201) and ProtocolUnknownError (301), so its body is read. A refused
    // connection is 1 and an aborted request 5; both lie below the ranges and count as transport
    // failures.
    const bool httpStatus = (code >= QNetworkReply::ContentAccessDenied && code < QNetworkReply::ProtocolUnknownError) ||
                            code >= QNetworkReply::InternalServerError;
    return error != QNetworkReply::NoError && !httpStatus;
}

std::string text(const QString& value) { return value.toStdString(); }

}  // namespace

SongMetadata::SongMetadata(QNetworkAccessManager& network, const AppConfig& config, Scheduler& scheduler,
                           std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), network_(network), config_(config), scheduler_(scheduler), timeout_(timeout) {}

SongMetadata::~SongMetadata() = default;

// Goes by whole code points, so a letter that QString holds as two surrogates is judged and kept
// as one. "Don't Stop!" becomes "dontstop"; a text of punctuation alone becomes empty.
QString SongMetadata::normalized(const QString& text) {
    QString kept;
    const QString lower = text.toLower();
    for (const char32_t c : lower.toUcs4())
        if (isLetterMarkOrNumber(QChar::category(c))) kept.append(QString::fromUcs4(&c, 1));
    return kept;
}

QString SongMetadata::withoutVersionNotes(const QString& text) {
    QString stripped = text;
    stripped.remove(versionNote());
    return trimmedBlanks(stripped);
}

QUrl SongMetadata::searchUrl(const QString& base, const QString& title, const std::optional<QString>& artist) {
    // Encoded as URL query components are: sub-delimiters stay, "&", "=", "#" and the rest are escaped.
    const auto component = [](const QString& value) {
        return QString::fromLatin1(value.toUtf8().toPercentEncoding("!$'()*+,;:@/?"));
    };
    // The artist comes first when there is one. Slashes at the end of the base are cut below, so
    // that the path does not begin with two; blanks round the base are for the caller to trim, as
    // lookup() does.
    const QString term = artist ? *artist + QLatin1Char(' ') + title : title;
    QString address = base;
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return QUrl(address + QStringLiteral("/search?term=") + component(term) +
                    QStringLiteral("&media=music&entity=song&limit=10"),
                QUrl::StrictMode);
}

// Works on its arguments alone, which lets lookup() run it on a pool thread. The first pass
// gathers the results that fit, in the order of the reply; the second prefers the first of them
// that is not a variant.
std::optional<SongMetadata::Match> SongMetadata::bestMatch(const QByteArray& body, const QString& title,
                                                          const std::optional<QString>& artist) {
    json::Json reply;
    try {
        reply = json::parse(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    } catch (const json::JsonDecodeError&) {
        return std::nullopt;
    }
    if (!reply.is_object()) return std::nullopt;
    const auto results = reply.find("results");
    if (results == reply.end() || !results->is_array()) return std::nullopt;
    // One entry that is not an object makes the whole reply count as malformed, even if the others
    // would fit.
    for (const auto& result : *results)
        if (!result.is_object()) return std::nullopt;

    const QString wantedTitle = normalized(withoutVersionNotes(title));
    const std::optional<QString> wantedArtist = artist ? std::optional(normalized(*artist)) : std::nullopt;

    // These point into `reply`, which must stay alive and unchanged until the match is built.
    std::vector<const json::Json*> candidates;
    for (const auto& result : *results) {
        const auto trackName = textMember(result, "trackName");
        const auto artistName = textMember(result, "artistName");
        if (!trackName || !artistName) continue;
        const QString found = normalized(withoutVersionNotes(*trackName));
        // Either title may contain the other: "heyjude" fits "heyjudelive" and the reverse. An
        // empty side fits nothing, so a title that normalizes to nothing finds no candidate.
        if (found.isEmpty() || !(contains(found, wantedTitle) || contains(wantedTitle, found))) continue;
        if (wantedArtist) {
            const QString foundArtist = normalized(*artistName);
            // Without an artist the title alone decides. An artist that is given but normalizes to
            // nothing rejects every result.
            if (wantedArtist->isEmpty() || !(contains(foundArtist, *wantedArtist) || contains(*wantedArtist, foundArtist)))
                continue;
        }
        candidates.push_back(&result);
    }
    if (candidates.empty()) return std::nullopt;

    // Stands when every candidate is a variant: those are passed over, not dropped. If the first
    // hit is on the album "Song - Single" and the second on a plain album, "single" marks the
    // first and the second is taken.
    const json::Json* best = candidates.front();
    for (const json::Json* candidate : candidates) {
        const QString described =
            (textMember(*candidate, "collectionName").value_or(QString()) + QLatin1Char(' ') +
             *textMember(*candidate, "trackName"))
                .toLower();
        bool variant = false;
        for (const char* word : kVariantWords) variant = variant || described.contains(QLatin1String(word));
        if (!variant) {
            best = candidate;
            break;
        }
    }

    Match match;
    // Title and artist were found to be strings before the candidate entered the list, so both
    // optionals hold a value here.
    match.title = withoutVersionNotes(*textMember(*best, "trackName"));
    match.artist = *textMember(*best, "artistName");
    if (auto album = textMember(*best, "collectionName")) match.album = album->remove(QStringLiteral(" - Single"));
    match.genre = textMember(*best, "primaryGenreName");
    if (auto released = textMember(*best, "releaseDate")) match.year = released->left(4);
    if (auto artwork = textMember(*best, "artworkUrl100")) match.artworkURL = artworkAddress(*artwork);
    return match;
}

void SongMetadata::apply(const std::optional<Match>& match, Song& song) {
    // Set before the match is looked at, so that a song without a match is not asked about again
    // by the next back-fill.
    song.metadataLookedUp = true;
    if (!match) return;
    const QString title = match->title.trimmed();
    // The title is only re-spelled, never exchanged for another: "dont stop" may become "Don't
    // Stop", but "Help (2009 Remaster)" stays when the match is "Help", because "help2009remaster"
    // and "help" differ.
    if (normalized(match->title) == normalized(QString::fromStdString(song.title)) && !title.isEmpty() &&
        !song.hasEdited("title"))
        song.title = text(title);
    // Unlike year and artwork, the artist, album and genre replace a value the song already has,
    // unless the user edited it. A blank value from the service changes nothing.
    if (const QString artist = match->artist.trimmed(); !artist.isEmpty() && !song.hasEdited("artist"))
        song.artist = text(artist);
    if (match->album && !match->album->trimmed().isEmpty() && !song.hasEdited("album"))
        song.album = text(match->album->trimmed());
    if (match->genre && !match->genre->trimmed().isEmpty() && !song.hasEdited("genre"))
        song.genre = text(match->genre->trimmed());
    if (!song.year && match->year) song.year = text(*match->year);
    if (!song.artworkURL && match->artworkURL) song.artworkURL = text(match->artworkURL->toString(QUrl::FullyEncoded));
}

QFuture<std::optional<SongMetadata::Match>> SongMetadata::lookup(const QString& title,
                                                                const std::optional<QString>& artist) {
    // QPromise can only be moved, so a shared pointer lets the copies of `answer` use the same
    // one. Each path calls `answer` once. If this object goes away first, the last copy goes with
    // the callbacks, and the unfinished promise cancels the future.
    auto promise = std::make_shared<QPromise<std::optional<Match>>>();
    promise->start();
    QFuture<std::optional<Match>> future = promise->future();
    const auto answer = [promise](std::optional<Match> match) {
        promise->addResult(std::move(match));
        promise->finish();
    };
    if (config_.searchBase.trimmed().isEmpty()) {
        answer(std::nullopt);
        return future;
    }

    QNetworkReply* reply = network_.get(QNetworkRequest(searchUrl(config_.searchBase.trimmed(), title, artist)));
    reply->setParent(this);
    // The time-out needs no path of its own: abort() makes the reply emit finished with
    // OperationCanceledError, which counts as a transport failure and answers with nothing.
    scheduler_.singleShot(timeout_, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, title, artist, answer] {
        // Deferred, because this runs inside the reply's own signal and the body is still to be
        // read.
        reply->deleteLater();
        if (isTransportFailure(reply->error())) {
            answer(std::nullopt);
            return;
        }
        const QByteArray body = reply->readAll();
        // The worker gets copies and touches neither this object nor the reply; then(this, ...)
        // brings the result back to this object's thread.
        QtConcurrent::run(&longWorkPool(), [body, title, artist] { return bestMatch(body, title, artist); })
            .then(this, [answer](std::optional<Match> match) { answer(std::move(match)); });
    });
    return future;
}

namespace {

// One back-fill: the list taken at its start, one request at a time.
class Backfill : public QObject {
public:
    // A child of the SongMetadata, so it cannot outlive the reference it holds. The library may go
    // away at any time, hence the QPointer, and `songs_` is a copy, so changes to the library do
    // not shift `at_`.
    Backfill(SongMetadata& metadata, SongLibrary& library)
        : QObject(&metadata), metadata_(metadata), library_(&library), songs_(library.songs()) {
        promise_.start();
        watcher_.setFuture(promise_.future());
        connect(&watcher_, &QFutureWatcher<void>::canceled, this, [this] { finish(); });
    }

    QFuture<void> future() { return promise_.future(); }

    void next() {
        if (finished_) return;
        if (!library_ || promise_.isCanceled()) return finish();
        while (at_ < songs_.size() && songs_[at_].metadataLookedUp.value_or(false)) ++at_;
        if (at_ == songs_.size()) return finish();
        // The position moves on before the request is made, so the song is not asked about twice
        // in one run, whatever the answer.
        const Song& song = songs_[at_++];
        const std::optional<QString> artist =
            song.artist ? std::optional(QString::fromStdString(*song.artist)) : std::nullopt;
        metadata_.lookup(QString::fromStdString(song.title), artist)
            .then(this, [this, id = song.id](std::optional<SongMetadata::Match> match) { answered(id, match); });
    }

private:
    // Answers are saved in batches, written on a worker with one change of the library's list each: a
    // save per song made the main thread write a record and rebuild every list showing the library once
    // per song, back to back when the answers come quickly.
    static constexpr std::size_t kBatch = 25;

    // An answer that comes after the end is dropped whole: its song is not marked as looked up and
    // stays open for a later run.
    void answered(const Uuid& id, const std::optional<SongMetadata::Match>& match) {
        if (finished_) return;
        if (!library_ || promise_.isCanceled()) return finish();
        // Kept as a function instead of a finished Song, so that edits made between the answer and
        // the save are respected.
        changes_.emplace_back(id, [match](Song& song) { SongMetadata::apply(match, song); });
        // The look-ups do not wait for the save. With 60 songs, batches go out after the 25th and
        // the 50th answer, and finish() saves the last 10.
        if (changes_.size() >= kBatch) save();
        next();
    }

    // A song removed meanwhile is not written into; a failed save leaves the song to the next back-fill.
    void save() {
        if (changes_.empty() || !library_) return;
        // Counted before the save starts, so that end() cannot take the batch for done. The
        // exchange leaves `changes_` empty for the next answers.
        ++saving_;
        library_->changeSongsOffMainThread(std::exchange(changes_, {})).then(this, [this] {
            --saving_;
            if (finished_) end();
        });
    }

    // The songs answered so far are saved before the back-fill says it has ended.
    void finish() {
        if (finished_) return;
        // Set before saving, because a batch that completes later calls end() only when it sees
        // this flag.
        finished_ = true;
        save();
        end();
    }

    // Called by finish() and by each batch that completes after it. With two batches out,
    // `saving_` goes from 2 to 1 to 0 and only the last call gets through; `ended_` keeps the
    // promise from being finished twice.
    void end() {
        if (saving_ > 0 || ended_) return;
        ended_ = true;
        promise_.finish();
        deleteLater();
    }

    SongMetadata& metadata_;
    QPointer<SongLibrary> library_;
    std::vector<Song> songs_;
    std::size_t at_ = 0;
    QPromise<void> promise_;
    QFutureWatcher<void> watcher_;
    std::vector<SongLibrary::SongChange> changes_;  // answered, not yet saved
    int saving_ = 0;                                // batches being saved
    bool finished_ = false;                         // no more answers are taken
    bool ended_ = false;
};

}  // namespace

QFuture<void> SongMetadata::backfill(SongLibrary& library) {
    if (config_.searchBase.trimmed().isEmpty()) return QtFuture::makeReadyFuture();  // no service to ask
    // Nobody has to keep `run`: it deletes itself in end(). When no song is left to ask about,
    // next() ends it at once and the future returned is already finished.
    auto* run = new Backfill(*this, library);
    QFuture<void> future = run->future();
    run->next();
    return future;
}

}  // namespace harmolade
