/*
 * Collects events from any thread and posts them in batches from the main thread. capture() and
 * identify() end in enqueue(), which encodes the event, puts it in queue_ under the mutex and
 * queues a call to the main thread that either sends or starts the timer. sendNext() moves events
 * into sending_, where they stay until sent() has judged the answer, so a single batch at a time
 * is on its way or waiting for its next attempt. afterBatch() then keeps the queue moving, until
 * quitting_ ends retries and further batches.
 */
#include "app/account/PostHogClient.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "app/account/AccountSettings.h"
#include "app/shell/Settings.h"
#include "core/Uuid.h"
#include "shared/sources/SourceReplies.h"

namespace harmolade {

namespace {

Q_LOGGING_CATEGORY(lcPostHog, "org.harmolade.Harmolade.analytics")

constexpr std::chrono::milliseconds kQuitWait{1500};

std::string lowerCaseUuid() {
    std::string text = Uuid::random().toString();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "2024-05-01T12:30:00.250Z"
std::string timestamp(Date date) {
    const auto ms = static_cast<qint64>(date.unixTime() * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace

PostHogClient::PostHogClient(QNetworkAccessManager& network, Scheduler& scheduler, Settings& settings, Setup setup,
                             QObject* parent)
    : QObject(parent), network_(network), scheduler_(scheduler), settings_(settings), setup_(std::move(setup)) {
    const std::string kept = settings_.value(keys::analyticsAnonymousID);
    // A stored id that does not parse as a UUID is replaced and saved at once, so the next start
    // finds the new one.
    if (Uuid::parse(kept)) {
        anonymousId_ = kept;
    } else {
        anonymousId_ = lowerCaseUuid();
        settings_.setValue(keys::analyticsAnonymousID, anonymousId_);
    }
    // Only the anonymous id is kept between runs, so each run starts unidentified until identify()
    // is called.
    distinctId_ = anonymousId_;

    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, &PostHogClient::applicationStateChanged);
        // The signal tells only of changes, so an application that is already active at this point
        // has to be reported by hand.
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            applicationStateChanged(Qt::ApplicationActive);
    }
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &PostHogClient::flushBeforeQuit);
}

PostHogClient::~PostHogClient() { timer_.cancel(); }

void PostHogClient::capture(const std::string& event, const json::OrderedJson& properties) {
    std::string distinctId;
    {
        // The lock covers just the copy: enqueue() takes the same mutex again, and it is not
        // recursive.
        std::lock_guard lock(mutex_);
        distinctId = distinctId_;
    }
    enqueue(event, distinctId, properties);
}

void PostHogClient::identify(const std::string& distinctId) {
    std::string anonymousId;
    {
        std::lock_guard lock(mutex_);
        // Compared and changed under one lock, so two threads naming the same user at once send a
        // single "$identify".
        if (distinctId == distinctId_) return;
        distinctId_ = distinctId;
        anonymousId = anonymousId_;
    }
    enqueue("$identify", distinctId, json::OrderedJson{{"$anon_distinct_id", anonymousId}});
}

void PostHogClient::reset() {
    const std::string fresh = lowerCaseUuid();
    {
        std::lock_guard lock(mutex_);
        anonymousId_ = fresh;
        distinctId_ = fresh;
    }
    // The ids change at once, but the setting is written later on this object's thread, since
    // reset() may be running on another.
    QMetaObject::invokeMethod(
        this, [this, fresh] { settings_.setValue(keys::analyticsAnonymousID, fresh); }, Qt::QueuedConnection);
}

void PostHogClient::enqueue(const std::string& event, const std::string& distinctId,
                            const json::OrderedJson& properties) {
    const json::OrderedJson record{
        {"event", event},
        {"distinct_id", distinctId},
        {"properties", properties},
        {"timestamp", timestamp(scheduler_.now())},
        {"uuid", lowerCaseUuid()},
    };
    auto encoded = json::encodeJson(record);
    if (!encoded) {
        // Checked one by one, so one bad value never spoils a whole batch.
        qCWarning(lcPostHog).noquote() << "dropped the event" << QString::fromStdString(event) << "-"
                                         << QString::fromStdString(encoded.error().message);
        return;
    }
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(*encoded)});
        while (static_cast<int>(queue_.size()) > setup_.maxQueued) queue_.pop_front();
        full = static_cast<int>(queue_.size()) >= setup_.batchSize;
    }
    // Timer and requests belong to the main thread, so the call is queued there even when the
    // event comes from that thread.
    QMetaObject::invokeMethod(
        this,
        [this, full] {
            if (full)
                sendNext(true);
            else
                arm(setup_.flushInterval);
        },
        Qt::QueuedConnection);
}

int PostHogClient::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size() + sending_.size());
}

void PostHogClient::flush() { sendNext(false); }

void PostHogClient::arm(std::chrono::milliseconds delay) {
    // A pending timer is kept, so the wait counts from the first waiting event: with the default
    // interval, events at 0 s and 20 s both leave at 30 s.
    if (timer_.isPending()) return;
    timer_ = scheduler_.singleShot(delay, this, [this] { sendNext(false); });
}

QNetworkReply* PostHogClient::sendNext(bool early) {
    if (inFlight_) return nullptr;
    if (early && !sending_.empty()) return nullptr;  // a failed batch waits for its turn
    {
        std::lock_guard lock(mutex_);
        // A failed batch is still in sending_ and goes out again unchanged, with the same uuids.
        // Only an empty sending_ is filled: of 50 queued events and a batchSize of 20, 20 move
        // over and 30 stay.
        if (sending_.empty()) {
            const auto count = std::min<std::size_t>(queue_.size(), static_cast<std::size_t>(setup_.batchSize));
            sending_.assign(std::make_move_iterator(queue_.begin()),
                            std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(count)));
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
        }
    }
    if (sending_.empty()) return nullptr;
    timer_.cancel();

    // The events are encoded already, so the body is joined as text; encoding the token gives it
    // its quotes and escapes.
    std::string body = R"({"api_key":)" + json::encodeJson(json::OrderedJson(setup_.token.toStdString())).value() +
                       R"(,"batch":[)";
    for (std::size_t i = 0; i < sending_.size(); ++i) body += (i ? "," : "") + sending_[i].encoded;
    body += "]}";

    QUrl url = setup_.host;
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    // Both "/ingest" and "/ingest/" give "/ingest/batch/", and an empty path gives "/batch/".
    url.setPath(path + QStringLiteral("/batch/"));
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(static_cast<int>(setup_.timeout.count()));

    inFlight_ = true;
    QNetworkReply* reply = network_.post(request, QByteArray::fromStdString(body));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QByteArray answer = reply->readAll();
        const bool arrived =
            reply->error() == QNetworkReply::NoError && sourcing::arrivedWhole(*reply, answer.size());
        sent(sourcing::httpStatus(*reply), arrived);
    });
    return reply;
}

void PostHogClient::sent(std::optional<int> status, bool arrived) {
    inFlight_ = false;
    // A 2xx status counts only with a whole body: a 200 cut short is tried again, a 503 too, while
    // a 400 drops the batch.
    const bool accepted = status && *status >= 200 && *status <= 299 && arrived;
    // No answer, a broken one, or a server in trouble: worth another try. Any other refusal is final.
    const bool worthRetrying = !status || *status >= 500 || *status == 429 || *status < 300;
    // With the defaults the first failure waits 30 s and the second 60 s; the third brings
    // attempts_ to 3, and the batch is dropped.
    if (!accepted && worthRetrying && !quitting_ && ++attempts_ < setup_.maxAttempts) {
        // An event that came in meanwhile may have started the timer, and arm() would keep that
        // wait instead of the longer one.
        timer_.cancel();
        arm(setup_.flushInterval * attempts_);
        return;
    }
    if (!accepted)
        qCInfo(lcPostHog) << "dropped" << sending_.size() << "events; the service answered"
                            << (status ? *status : 0);
    sending_.clear();
    attempts_ = 0;
    afterBatch();
}

void PostHogClient::afterBatch() {
    if (quitting_) return;
    bool full = false;
    bool waiting = false;
    {
        std::lock_guard lock(mutex_);
        full = static_cast<int>(queue_.size()) >= setup_.batchSize;
        waiting = !queue_.empty();
    }
    if (full)
        sendNext(true);
    else if (waiting)
        arm(setup_.flushInterval);
}

void PostHogClient::flushBeforeQuit() {
    // Set first, so that sent() neither retries nor starts another batch while the loop below
    // runs.
    quitting_ = true;
    QNetworkReply* reply = sendNext(false);
    if (!reply) return;
    // A short wait, so the last events can leave before the process ends; nothing is retried.
    QEventLoop loop;
    // sendNext() connected its own handler to this signal earlier, so sent() has run by the time
    // the reply ends the loop.
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kQuitWait, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void PostHogClient::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        // Any state but active counts as background, and moving between two such states reports
        // nothing new. The first activation has from_background false, a return from the
        // background true.
        if (wasActive_ && !backgrounded_) return;
        json::OrderedJson properties{{"environment", "production"},
                                     {"from_background", backgrounded_},
                                     {"version", setup_.version.toStdString()},
                                     {"build", setup_.build.toStdString()}};
        capture("Application Opened", properties);
        wasActive_ = true;
        backgrounded_ = false;
    } else if (wasActive_ && !backgrounded_) {
        capture("Application Backgrounded", json::OrderedJson{{"environment", "production"}});
        backgrounded_ = true;
    }
}

}  // namespace harmolade
