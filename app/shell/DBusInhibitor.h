#pragma once
// A desktop inhibitor asked for over D-Bus while held. The request goes out asynchronously, so a slow
// bus never holds up the caller; an error reply (no bus, no such service) does nothing. The token the
// reply carries is kept while held and given back on release; a token that arrives after a release (or
// after a release and a new hold) is given back at once. Each kind of inhibitor says how to ask and how
// to give a token back.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QString>

namespace harmolade {

template <class Token>
class DBusInhibitor : public QObject {
public:
    ~DBusInhibitor() override { release(); }

    // Sends the inhibit request unless already held.
    void hold(const QString& reason) {
        if (held_) return;
        held_ = true;
        const std::uint64_t request = ++request_;
        if (!bus_.isConnected()) return;
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(inhibitCall_(reason)), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            QDBusPendingReply<Token> reply = *finished;
            if (reply.isError()) return;
            if (held_ && request == request_)
                token_ = reply.value();
            else
                giveBack(reply.value());
        });
    }

    void release() {
        if (!held_) return;
        held_ = false;
        ++request_;
        if (!token_) return;
        const Token token = *std::exchange(token_, std::nullopt);
        giveBack(token);
    }

    bool isHeld() const { return held_; }

protected:
    // The request for a reason to hold.
    using InhibitCall = std::function<QDBusMessage(const QString& reason)>;
    // Gives a token back to the service; none for a token that frees itself when its last copy goes (a
    // file descriptor closes).
    using GiveBack = std::function<void(QDBusConnection& bus, const Token& token)>;

    DBusInhibitor(QDBusConnection bus, InhibitCall inhibitCall, GiveBack giveBack, QObject* parent)
        : QObject(parent), bus_(std::move(bus)), inhibitCall_(std::move(inhibitCall)), giveBack_(std::move(giveBack)) {}

private:
    void giveBack(const Token& token) {
        if (giveBack_ && bus_.isConnected()) giveBack_(bus_, token);
    }

    QDBusConnection bus_;
    InhibitCall inhibitCall_;
    GiveBack giveBack_;
    bool held_ = false;
    std::uint64_t request_ = 0;  // which hold a pending reply belongs to
    std::optional<Token> token_;
};

}  // namespace harmolade
