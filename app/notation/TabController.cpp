/*
 * Links the application to the notation page in both directions. Commands become script calls that
 * run at once or wait in pendingScripts_ until the page has reported ready and its view is in a
 * window. Queries evaluate an expression and return a future that finishes with an empty result
 * when no usable answer comes. Messages from the page arrive in receivePageMessage, which updates
 * the stored state through the setters or calls the on... callbacks.
 */
#include "app/notation/TabController.h"

#include <QPromise>
#include <QStringBuilder>

#include "app/notation/PageValues.h"
#include "app/notation/WebPageHost.h"
#include "core/NumberText.h"

namespace harmolade {

namespace {

QString number(double value) { return QString::fromStdString(numberText(value)); }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Gives a JavaScript array of pairs: the ranges 2 to 4 and 7 to 7 become [[2, 4], [7, 7]], and no
// ranges become [].
QString rangeList(const std::vector<BarSelection>& ranges) {
    QStringList pairs;
    for (const BarSelection& r : ranges) pairs << QStringLiteral("[%1, %2]").arg(r.first()).arg(r.last());
    return QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// One query's answer: finishes its future exactly once, with the empty result when the host drops it.
template <class T>
class Reply {
public:
    Reply() { promise_.start(); }
    // The host's callback shares ownership of the reply, so when the last copy of an unanswered
    // callback is destroyed, this finishes the future and nobody waits forever.
    ~Reply() { finish(T{}); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    QFuture<T> future() { return promise_.future(); }
    void finish(T value) {
        // The destructor calls finish after every normal answer too, so a second call must do
        // nothing.
        if (finished_) return;
        finished_ = true;
        promise_.addResult(std::move(value));
        promise_.finish();
    }

private:
    QPromise<T> promise_;
    bool finished_ = false;
};

template <class T>
QFuture<T> finished(T value) {
    Reply<T> reply;
    // The future is taken before the local reply goes away; the two share their state, so the
    // result outlives this function.
    QFuture<T> future = reply.future();
    reply.finish(std::move(value));
    return future;
}

// Every element of a top-level array converted, or nothing when one is of another kind.
template <class T>
std::vector<T> objectsOf(const json::Json& answer, std::optional<T> (*convert)(const json::Json&)) {
    std::vector<T> result;
    if (!answer.is_array()) return result;
    for (const json::Json& element : answer)
        if (!element.is_object()) return {};
    // An object that convert refuses is merely left out, whereas a non-object above empties the
    // whole result: with one good object, [good, {}] can still give one item, but [good, 3] gives
    // none.
    for (const json::Json& element : answer)
        if (auto item = convert(element)) result.push_back(std::move(*item));
    return result;
}

}  // namespace

TabController::TabController(QObject* parent) : TabController(std::make_unique<WebPageHost>(), parent) {}

TabController::TabController(std::unique_ptr<PageHost> host, QObject* parent)
    : QObject(parent), host_(std::move(host)) {
    // All members are built by now, so a host that calls back from here on meets a complete
    // controller.
    host_->attach(this);
}

TabController::~TabController() = default;

// ---- state ----

void TabController::setEditingNotes(bool editing) {
    // The setters share this pattern: an equal value ends the call, and the signal comes after the
    // new value is stored, so observers hear of real changes only and read the new state.
    if (isEditingNotes_ == editing) return;
    isEditingNotes_ = editing;
    emit isEditingNotesChanged();
}

void TabController::setTimeMap(TabTimeMap map) {
    if (timeMap_ == map) return;
    timeMap_ = std::move(map);
    emit timeMapChanged();
}

void TabController::setSyncAudioTime(std::optional<double> audioTime) {
    if (syncAudioTime_ == audioTime) return;
    syncAudioTime_ = audioTime;
    emit syncAudioTimeChanged();
}

void TabController::setTracks(std::vector<TrackInfo> tracks) {
    if (tracks_ == tracks) return;
    tracks_ = std::move(tracks);
    emit tracksChanged();
}

void TabController::setTitle(QString title) {
    if (title_ == title) return;
    title_ = std::move(title);
    emit titleChanged();
}

void TabController::setAlbum(QString album) {
    if (album_ == album) return;
    album_ = std::move(album);
    emit albumChanged();
}

void TabController::setErrorMessage(std::optional<QString> message) {
    if (errorMessage_ == message) return;
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

void TabController::setBarCount(int count) {
    if (barCount_ == count) return;
    barCount_ = count;
    emit barCountChanged();
}

void TabController::setSelection(std::optional<BarSelection> selection) {
    if (selection_ == selection) return;
    selection_ = selection;
    emit selectionChanged();
}

void TabController::setPickedNote(std::optional<PickedNote> note) {
    if (pickedNote_ == note) return;
    pickedNote_ = std::move(note);
    emit pickedNoteChanged();
}

// ---- scripts ----

bool TabController::canDeliver() const { return isReady_ && host_->isInWindow(); }

void TabController::run(const QString& script) {
    if (canDeliver())
        host_->run(script);
    else
        pendingScripts_.append(script);
}

// Called on both events that can open the way, the ready message and the entry into a window.
// Whichever comes second finds canDeliver true and sends the queue.
void TabController::deliverPendingScripts() {
    if (!canDeliver()) return;
    // A script may queue another (it cannot while delivering, but keep the order if it ever does).
    const QStringList scripts = std::exchange(pendingScripts_, {});
    for (const QString& script : scripts) host_->run(script);
}

void TabController::pageEnteredWindow() { deliverPendingScripts(); }

void TabController::setTime(double audioTime) {
    // A position is dropped rather than queued, since it would be out of date by the time the page
    // could take it.
    if (!canDeliver()) return;
    double ms = timeMap_.tabTime(audioTime) * 1000.0;
    // Written as a negation so that NaN, which fails every comparison, becomes 0 along with
    // negative times. A tab time of -0.25 s gives -250 ms and is sent as 0.
    if (!(ms >= 0)) ms = 0;
    host_->run(QStringLiteral("Melodrasco.setTime(") % number(ms) % QLatin1Char(')'));
}

void TabController::setPlaying(bool playing) { run(QStringLiteral("Melodrasco.setPlaying(") % flag(playing) % QLatin1Char(')')); }

void TabController::setEditing(bool editing) {
    setEditingNotes(editing);
    // A picked note belongs to editing and is dropped when editing ends.
    if (!editing) setPickedNote(std::nullopt);
    run(QStringLiteral("Melodrasco.setEditing(") % flag(editing) % QLatin1Char(')'));
}

void TabController::select(std::optional<BarSelection> bars) {
    if (bars)
        run(QStringLiteral("Melodrasco.select(%1, %2)").arg(bars->first()).arg(bars->last()));
    else
        run(QStringLiteral("Melodrasco.select(null)"));
    // Stored without waiting for the page. If the page then reports the same bars in a selection
    // message, the setter sees no change and emits nothing.
    setSelection(bars);
}

void TabController::setTricky(const std::vector<BarSelection>& ranges) {
    run(QStringLiteral("Melodrasco.setTricky(") % rangeList(ranges) % QLatin1Char(')'));
}

void TabController::pulse(bool firstBeat) {
    // Like a position, a beat pulse has no meaning later, so it is not queued.
    if (!canDeliver()) return;
    host_->run(QStringLiteral("Melodrasco.pulse(") % flag(firstBeat) % QLatin1Char(')'));
}

// ---- queries ----

template <class T>
QFuture<T> TabController::query(const QString& expression, std::function<T(const json::Json&)> read) {
    // Without a reachable page or a loaded tab the future is finished before it is returned.
    // Callers therefore cannot tell this case from a page that answered with nothing.
    if (!canDeliver() || tracks_.empty()) return finished(T{});
    // Shared because std::function needs a copyable callback and Reply cannot be copied. The
    // callback's copies keep the reply alive until the answer comes or the host lets go of them.
    auto reply = std::make_shared<Reply<T>>();
    QFuture<T> future = reply->future();
    // Stringifying in the page brings the answer back as one text, whatever its structure, so the
    // strict JSON readers can check it.
    host_->evaluate(QStringLiteral("JSON.stringify(") % expression % QLatin1Char(')'),
                    [reply, read = std::move(read)](const QVariant& value) {
                        // Not a string means that the script failed or the expression had no JSON
                        // form.
                        if (value.typeId() != QMetaType::QString) return reply->finish(T{});
                        // With exceptions turned off, malformed text gives a discarded value,
                        // which is neither array nor object and so ends in the empty result below.
                        const json::Json answer = json::Json::parse(value.toString().toStdString(), nullptr, false);
                        if (!answer.is_array() && !answer.is_object()) return reply->finish(T{});
                        reply->finish(read(answer));
                    });
    return future;
}

QFuture<std::vector<double>> TabController::beatTimes() {
    return query<std::vector<double>>(QStringLiteral("Melodrasco.beatTimes()"), [](const json::Json& answer) {
        return page::numbers(&answer).value_or(std::vector<double>{});
    });
}

QFuture<TabController::OnsetsByPart> TabController::noteOnsets(double limit) {
    return query<OnsetsByPart>(QStringLiteral("Melodrasco.noteOnsets(") % number(limit) % QLatin1Char(')'),
                               [](const json::Json& answer) {
                                   OnsetsByPart onsets;
                                   if (!answer.is_object()) return onsets;
                                   for (const auto& [part, times] : answer.items()) {
                                       auto list = page::numbers(&times);
                                       // One part with an unreadable list empties the whole map,
                                       // so callers never get a partial set of parts.
                                       if (!list) return OnsetsByPart{};
                                       onsets.emplace(QString::fromStdString(part), std::move(*list));
                                   }
                                   return onsets;
                               });
}

QFuture<std::vector<PlayedBar>> TabController::barTimes() {
    return query<std::vector<PlayedBar>>(QStringLiteral("Melodrasco.barTimes()"), [](const json::Json& answer) {
        return objectsOf<PlayedBar>(answer, &PlayedBar::fromPage);
    });
}

QFuture<std::vector<TabSection>> TabController::sections() {
    return query<std::vector<TabSection>>(QStringLiteral("Melodrasco.sections()"), [](const json::Json& answer) {
        return objectsOf<TabSection>(answer, &TabSection::fromPage);
    });
}

QFuture<QVariant> TabController::evaluate(const QString& script) {
    // Unlike query, this needs no loaded tracks and hands over the host's value unparsed.
    if (!canDeliver()) return finished(QVariant());
    auto reply = std::make_shared<Reply<QVariant>>();
    QFuture<QVariant> future = reply->future();
    host_->evaluate(script, [reply](const QVariant& value) { reply->finish(value); });
    return future;
}

// ---- messages ----

void TabController::receivePageMessage(QByteArrayView text) {
    // Text that is not JSON parses to a discarded value; member finds no type in it, and the
    // message is ignored.
    const json::Json message = json::Json::parse(text.begin(), text.end(), nullptr, false);
    const auto type = page::text(page::member(message, "type"));
    if (!type) return;

    if (*type == u"ready") {
        // Must be set before the delivery, which checks it through canDeliver.
        isReady_ = true;
        deliverPendingScripts();
    } else if (*type == u"loaded") {
        handleLoaded(message);
    } else if (*type == u"rendered") {
        handleRendered(message);
    } else if (*type == u"seek") {
        handleSeek(message);
    } else if (*type == u"note") {
        // A note message that lacks a required field clears the earlier pick instead of keeping
        // it.
        setPickedNote(PickedNote::fromPage(message));
    } else if (*type == u"edited") {
        const auto text64 = page::text(page::member(message, "base64"));
        if (!text64) return;
        const auto bytes = page::strictBase64(text64->toLatin1());
        // An empty file is no tab: keeping the stored one beats replacing it with nothing.
        if (bytes && !bytes->isEmpty() && onEdited) onEdited(*bytes);
    } else if (*type == u"pedal") {
        const auto action = page::text(page::member(message, "action"));
        if (action && onPedal) onPedal(*action);
    } else if (*type == u"selection") {
        setSelection(BarSelection::fromPage(message));
    } else if (*type == u"error") {
        setErrorMessage(page::text(page::member(message, "message")));
        // Sent even when the text equals the last error, for which setErrorMessage stays silent.
        emit tabFailed();
    } else if (onEditorMessage) {
        // Types not handled above go on whole, so the receiver must check the type itself.
        onEditorMessage(message);
    }
}

void TabController::handleLoaded(const json::Json& message) {
    // A new tab makes the old error, selection and picked note meaningless, so they are cleared
    // before the new tracks are announced.
    setErrorMessage(std::nullopt);
    setTitle(page::text(page::member(message, "title")).value_or(QString()));
    setAlbum(page::text(page::member(message, "album")).value_or(QString()));
    setBarCount(page::integer(page::member(message, "barCount")).value_or(0));
    setSelection(std::nullopt);
    setPickedNote(std::nullopt);
    // The page is told again for the new tab, because the editing state is kept here across loads.
    if (isEditingNotes_) run(QStringLiteral("Melodrasco.setEditing(true)"));

    std::vector<TrackInfo> tracks;
    const json::Json* list = page::member(message, "tracks");
    // One entry that is no object discards the whole list, while an object that TrackInfo refuses
    // is only left out. A missing list gives no tracks, and queries then answer empty.
    const bool allObjects = list && list->is_array() &&
                            std::all_of(list->begin(), list->end(), [](const json::Json& t) { return t.is_object(); });
    if (allObjects)
        for (const json::Json& object : *list)
            if (auto track = TrackInfo::fromPage(object)) tracks.push_back(std::move(*track));
    setTracks(std::move(tracks));
    // Comes last, so a slot sees the complete new state and can already send queries, which need
    // tracks_ to be filled.
    emit tabLoaded();
}

void TabController::handleRendered(const json::Json& message) {
    // Observers hear of every redraw, even one that shows the same tracks or names none.
    if (auto tracks = page::integers(page::member(message, "tracks"))) shownTracks_ = std::move(*tracks);
    emit shownTracksChanged();
}

void TabController::handleSeek(const json::Json& message) {
    const auto timeMs = page::number(page::member(message, "timeMs"));
    if (!timeMs) return;
    const double tabTime = *timeMs / 1000.0;
    // Without a waiting sync time a click is an ordinary seek: 2500 ms becomes tab time 2.5 s,
    // which the time map converts to audio time.
    if (!syncAudioTime_) {
        if (onSeekRequest) onSeekRequest(timeMap_.audioTime(tabTime));
        return;
    }
    // Copied and cleared before the callback, so one sync time serves one click and the callback
    // may set the next without losing it. With 10 waiting, a click at 2500 ms reports the pair 10
    // and 2.5.
    const double audioTime = *syncAudioTime_;
    setSyncAudioTime(std::nullopt);
    if (onSyncTap) onSyncTap(audioTime, tabTime, page::integer(page::member(message, "bar")));
}

}  // namespace harmolade
