#pragma once
// A small client of the analytics service: events wait in an in-memory queue and go out in batches,
// as one POST to the ingestion endpoint's "/batch/" with the project token ("api_key") and each event's
// "event", "distinct_id", "properties", "timestamp" and "uuid" (the service drops an event it already
// has, so a batch sent twice counts once).
//
// A batch goes out when `batchSize` events wait, or `flushInterval` after the first of them arrived. A
// batch that found no server, or a server that failed (5xx, 429), is tried again after a growing wait,
// at most `maxAttempts` times in all; a batch the server refused is dropped. At most `maxQueued`
// events wait; beyond that the oldest are dropped. Whatever waits when the application quits is sent
// once more, without retry.
//
// The user is an anonymous id (kept in the settings, so one installation stays one person) until
// identify() names them; reset() starts a new anonymous id. The application's life cycle is reported
// as "Application Opened" (with "from_background") and "Application Backgrounded".
//
// Made and used on the main thread, where its timers and requests run; capture(), identify() and
// reset() may be called from any thread.

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QUrl>

#include "app/shell/Scheduler.h"
#include "core/JsonCoding.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace harmolade {

class Settings;

class PostHogClient : public QObject {
    Q_OBJECT

public:
    struct Setup {
        QString token;
        QUrl host;  // the ingestion endpoint
        QString version;
        QString build;
        std::chrono::milliseconds flushInterval{std::chrono::seconds(30)};
        int batchSize = 20;
        int maxQueued = 1000;
        int maxAttempts = 3;
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    };

    PostHogClient(QNetworkAccessManager& network, Scheduler& scheduler, Settings& settings, Setup setup,
                  QObject* parent = nullptr);
    ~PostHogClient() override;

    // `properties` is a JSON object.
    void capture(const std::string& event, const json::OrderedJson& properties);
    // Events from now on belong to `distinctId`; the anonymous id is linked to it once ("$identify").
    void identify(const std::string& distinctId);
    // Forgets the identified user: a new anonymous id from now on.
    void reset();

    // Sends the next batch now (also one waiting to be tried again), when none is on its way. Main thread.
    void flush();

    // What the application's state changes report; connected to the application's signal.
    void applicationStateChanged(Qt::ApplicationState state);

    // Events waiting or on their way.
    int pendingCount() const;

private:
    struct Queued {
        std::string encoded;  // the event's JSON, checked when it was captured
    };

    void enqueue(const std::string& event, const std::string& distinctId, const json::OrderedJson& properties);
    // Main thread: sends `sending_`, or the next batch of the queue. `early` (a full batch) never cuts short
    // the wait before a failed batch is tried again.
    QNetworkReply* sendNext(bool early);
    void arm(std::chrono::milliseconds delay);
    void sent(std::optional<int> status, bool arrived);
    void afterBatch();
    void flushBeforeQuit();

    QNetworkAccessManager& network_;
    Scheduler& scheduler_;
    Settings& settings_;
    Setup setup_;

    mutable std::mutex mutex_;
    std::deque<Queued> queue_;
    std::string anonymousId_;
    std::string distinctId_;

    // Main thread only.
    std::vector<Queued> sending_;  // on its way, or waiting to be tried again
    bool inFlight_ = false;
    bool quitting_ = false;
    int attempts_ = 0;
    ScheduledWork timer_;
    bool wasActive_ = false;
    bool backgrounded_ = false;
};

}  // namespace harmolade
