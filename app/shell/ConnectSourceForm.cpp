/*
 * Turns what the user types or picks into accounts in the source store. connect() checks the typed
 * fields with the client of the form's kind; the Plex sign-in runs a chain of asynchronous steps
 * and hands the chosen server to addServer(). Both routes end in the store's add and then report
 * to the form through a QPointer. working_ counts the running checks and plexTask_ marks a
 * sign-in; they are separate, so a sign-in waiting for the browser doesn't disable connect().
 */
#include "app/shell/ConnectSourceForm.h"

#include <functional>

#include "app/shell/UrlOpener.h"
#include "shared/sources/JellyfinClient.h"
#include "shared/sources/MusicSources.h"
#include "shared/sources/PlexClient.h"
#include "shared/sources/SourceStore.h"
#include "shared/sources/SubsonicClient.h"

namespace harmolade {

namespace {

// An account and the secret it is stored with, as a connection gives them.
struct Connected {
    SourceAccount account;
    QString secret;
};

}  // namespace

ConnectSourceForm::ConnectSourceForm(SourceKind kind, std::shared_ptr<const SourceServices> services, QObject* parent)
    : QObject(parent), kind_(kind), services_(std::move(services)) {}

ConnectSourceForm::~ConnectSourceForm() = default;

void ConnectSourceForm::setAddress(const QString& text) {
    if (text == address_) return;
    address_ = text;
    emit fieldsChanged();
    emit canConnectChanged();
}

void ConnectSourceForm::setUsername(const QString& text) {
    if (text == username_) return;
    username_ = text;
    emit fieldsChanged();
    emit canConnectChanged();
}

// Unlike the other two setters this one leaves canConnectChanged out, because canConnect() doesn't
// look at the password.
void ConnectSourceForm::setPassword(const QString& text) {
    if (text == password_) return;
    password_ = text;
    emit fieldsChanged();
}

QString ConnectSourceForm::addressPlaceholder() const {
    switch (kind_) {
    case SourceKind::plex:
        return QStringLiteral("Or a server on this network, e.g. 192.168.1.10:32400");
    case SourceKind::subsonic:
        return QStringLiteral("e.g. 192.168.1.10:4533");
    case SourceKind::jellyfin:
    case SourceKind::emby:
        break;
    }
    return QStringLiteral("e.g. 192.168.1.10:8096");
}

bool ConnectSourceForm::canConnect() const {
    return !working() && !address_.isEmpty() && (isPlex() || !username_.isEmpty());
}

QString ConnectSourceForm::signInTitle() const {
    return signingIn() ? QStringLiteral("Waiting for Plex…") : QStringLiteral("Sign in with Plex…");
}

// The titles keep the order of plexServers_, because addPlexServer() takes a button's position as
// the index into that list. A server without addresses gets an empty URL for its display name.
QStringList ConnectSourceForm::serverButtons() const {
    QStringList titles;
    for (const PlexSignIn::Server& server : plexServers_) {
        const QUrl first = server.addresses.empty() ? QUrl() : server.addresses.front();
        titles.append(QStringLiteral("Add ") + services_->sources.displayName(server.name, SourceKind::plex, first));
    }
    return titles;
}

void ConnectSourceForm::setMessage(const QString& text) {
    if (text == message_) return;
    message_ = text;
    emit messageChanged();
}

// Checks can overlap, for example when two server buttons are pressed in turn: working_ goes 0, 1,
// 2, 1, 0, and the signals go out only on the first and last step. Each call needs exactly one
// endWork(), or the form stays disabled.
void ConnectSourceForm::beginWork() {
    if (working_++ == 0) {
        emit workingChanged();
        emit canConnectChanged();
    }
}

void ConnectSourceForm::endWork() {
    if (--working_ == 0) {
        emit workingChanged();
        emit canConnectChanged();
    }
}

void ConnectSourceForm::setPlexServers(std::vector<PlexSignIn::Server> servers) {
    plexServers_ = std::move(servers);
    emit plexServersChanged();
}

// Ends one sign-in, whether it succeeded, failed or was stopped. The message is shown whichever
// task is current; an empty one leaves the present message alone.
void ConnectSourceForm::endSignIn(const QPointer<ConnectSourceForm>& form, std::uint64_t task, const QString& message) {
    if (!form) return;
    if (!message.isEmpty()) form->setMessage(message);
    // A sign-in started after this one was cancelled keeps its own task.
    if (form->plexTask_ && form->plexTask_->id == task) {
        form->plexTask_.reset();
        emit form->signingInChanged();
    }
}

void ConnectSourceForm::signInWithPlex() {
    if (signingIn()) return;
    setMessage(QString());
    // The number tells a late step which sign-in it belongs to. If task 1 is cancelled and task 2
    // started, the end of task 1 finds id 2 in plexTask_ and leaves it running.
    const std::uint64_t task = nextTask_++;
    plexTask_ = PlexTask{task, std::stop_source()};
    emit signingInChanged();

    const std::stop_token stop = plexTask_->stop.get_token();
    const QPointer<ConnectSourceForm> form(this);
    const std::shared_ptr<const SourceServices> services = services_;
    // Kept by every step: the end of the application stops the sign-in like "Cancel".
    const auto onClosing = std::make_shared<std::stop_callback<std::function<void()>>>(
        services->closing.get_token(), std::function<void()>([task = plexTask_->stop]() mutable { task.request_stop(); }));
    // Capturing onClosing is what keeps the callback registered: each later step copies this
    // lambda, and the registration ends when the last copy goes.
    const auto failed = [form, task, onClosing](const SourceFailure& failure) {
        // A cancelled sign-in ends without a word.
        endSignIn(form, task, SourceResult<bool>(failure).failureText());
    };
    services->plexSignIn.createPin(stop).then([=](const SourceResult<PlexSignIn::Pin>& pin) {
        if (!pin.ok()) return failed(pin.failure());
        if (pin.value().authURL.isValid()) services->opener.open(pin.value().authURL);
        services->plexSignIn.waitForToken(pin.value(), stop).then([=](const SourceResult<QString>& token) {
            if (!token.ok()) return failed(token.failure());
            services->plexSignIn.servers(token.value(), stop).then([=](const SourceResult<std::vector<PlexSignIn::Server>>& servers) {
                if (!servers.ok()) return failed(servers.failure());
                // A cancel can arrive after the server list was fetched successfully. Without this
                // test a cancelled sign-in could still add a server.
                if (stop.stop_requested()) return endSignIn(form, task, QString());
                const std::vector<PlexSignIn::Server>& found = servers.value();
                if (found.empty()) return endSignIn(form, task, noServerYet);
                // A single server is added even when the form is gone, since addServer() needs
                // only the services. A choice between several needs a form to show it.
                if (found.size() == 1) {
                    addServer(services, form, found.front());
                } else if (form) {
                    form->setPlexServers(found);
                }
                endSignIn(form, task, QString());
            });
        });
    });
}

// The task is dropped here without waiting for the running step to notice the stop, so
// signInWithPlex() can start again immediately.
void ConnectSourceForm::cancelPlexSignIn() {
    if (!plexTask_) return;
    plexTask_->stop.request_stop();
    plexTask_.reset();
    emit signingInChanged();
}

void ConnectSourceForm::addPlexServer(int index) {
    // The list may have been emptied since the button was drawn, so an index outside it is
    // ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= plexServers_.size()) return;
    addServer(services_, QPointer<ConnectSourceForm>(this), plexServers_[static_cast<std::size_t>(index)]);
}

void ConnectSourceForm::addServer(std::shared_ptr<const SourceServices> services, QPointer<ConnectSourceForm> form,
                                  PlexSignIn::Server server) {
    // Counted before the request starts, so the form already shows as working when the caller goes
    // on to end the sign-in. The matching endWork() is in the continuation.
    if (form) form->beginWork();
    const QString token = server.accessToken;
    services->plexSignIn.account(server, services->sources.timeouts().fallback)
        .then([services, form, token](const SourceResult<SourceAccount>& account) {
            QString failure = account.failureText();
            if (account.ok()) {
                // The account is stored before the form is looked at, so closing the form doesn't
                // lose it. The server choices are cleared only once the store accepts the account;
                // after a failure they remain for another try.
                const Result<void> added = services->store.add(account.value(), token);
                if (!added.ok()) failure = QString::fromStdString(added.error().message);
                else if (form) form->setPlexServers({});
            }
            if (!form) return;
            if (!failure.isEmpty()) form->setMessage(failure);
            form->endWork();
        });
}

void ConnectSourceForm::connect() {
    // This also ignores a second press while a check is running, because canConnect() is false
    // until working_ is back at 0.
    if (!canConnect()) return;
    setMessage(QString());
    beginWork();
    const SourceServices& services = *services_;
    const MusicSources& sources = services.sources;
    QFuture<SourceResult<Connected>> connecting;
    switch (kind_) {
    case SourceKind::plex:
        connecting = PlexClient::connect(sources, address_, QString(), sources.timeouts().request)
                         .then([](const SourceResult<SourceAccount>& r) -> SourceResult<Connected> {
                             if (!r.ok()) return r.failure();
                             // A Plex server reached by its address is stored with an empty
                             // secret.
                             return Connected{r.value(), QString()};
                         });
        break;
    case SourceKind::jellyfin:
    case SourceKind::emby:
        connecting = JellyfinClient::signIn(sources, kind_, address_, username_, password_)
                         .then([](const SourceResult<JellyfinClient::SignedIn>& r) -> SourceResult<Connected> {
                             if (!r.ok()) return r.failure();
                             // The secret to store is the token the sign-in returned, not the
                             // typed password.
                             return Connected{r.value().account, r.value().token};
                         });
        break;
    case SourceKind::subsonic:
        connecting = SubsonicClient::connect(sources, address_, username_, password_)
                         .then([password = password_](const SourceResult<SourceAccount>& r) -> SourceResult<Connected> {
                             if (!r.ok()) return r.failure();
                             return Connected{r.value(), password};
                         });
        break;
    }
    connecting.then([services = services_, form = QPointer<ConnectSourceForm>(this)](const SourceResult<Connected>& r) {
        QString failure = r.failureText();
        if (r.ok()) {
            const Result<void> added = services->store.add(r.value().account, r.value().secret);
            if (!added.ok()) {
                failure = QString::fromStdString(added.error().message);
            } else if (form) {
                // The fields are emptied only after the account is stored, so a failed attempt
                // leaves the typed text in place to correct.
                form->setAddress(QString());
                form->setUsername(QString());
                form->setPassword(QString());
            }
        }
        if (!form) return;
        if (!failure.isEmpty()) form->setMessage(failure);
        form->endWork();
    });
}

}  // namespace harmolade
