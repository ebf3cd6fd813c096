#pragma once
// The form that connects a new media server of one kind: a Plex server through the Plex sign-in in
// the browser or by its address, a Jellyfin, Emby or Subsonic server by address, user name and
// password. Every text, enable rule and flow of the form is here; its view only lays it out.
//
// Work that the form starts runs to its end even when the form goes away (another kind is chosen, the
// settings window closes): what it finds still reaches the store, and it reaches the form only while
// the form exists.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "shared/sources/PlexSignIn.h"
#include "shared/sources/SourceKind.h"

namespace harmolade {

class MusicSources;
class SourceStore;
class UrlOpener;

// What the settings screen works with; all of it lives as long as the application.
struct SourceServices {
    SourceStore& store;
    const MusicSources& sources;
    PlexSignIn plexSignIn;
    UrlOpener& opener;
    // Requested when the settings screen itself goes (the application ends): sign-ins stop waiting.
    std::stop_source closing = {};
};

class ConnectSourceForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlex READ isPlex CONSTANT)
    Q_PROPERTY(bool asksForCredentials READ asksForCredentials CONSTANT)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString addressLabel READ addressLabel CONSTANT)
    Q_PROPERTY(QString usernameLabel READ usernameLabel CONSTANT)
    Q_PROPERTY(QString passwordLabel READ passwordLabel CONSTANT)
    Q_PROPERTY(QString addressPlaceholder READ addressPlaceholder CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(QString connectTitle READ connectTitle CONSTANT)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY canConnectChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
    Q_PROPERTY(QString signInTitle READ signInTitle NOTIFY signingInChanged)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
    Q_PROPERTY(QStringList serverButtons READ serverButtons NOTIFY plexServersChanged)

public:
    static inline const QString noServerYet = QStringLiteral("Your Plex account doesn't have a server yet.");

    ConnectSourceForm(SourceKind kind, std::shared_ptr<const SourceServices> services, QObject* parent = nullptr);
    ~ConnectSourceForm() override;

    SourceKind kind() const { return kind_; }
    bool isPlex() const { return kind_ == SourceKind::plex; }
    bool asksForCredentials() const { return !isPlex(); }

    const QString& address() const { return address_; }
    const QString& username() const { return username_; }
    const QString& password() const { return password_; }
    void setAddress(const QString& text);
    void setUsername(const QString& text);
    void setPassword(const QString& text);

    QString addressLabel() const { return QStringLiteral("Address"); }
    QString usernameLabel() const { return QStringLiteral("Username"); }
    QString passwordLabel() const { return QStringLiteral("Password"); }
    QString addressPlaceholder() const;

    // The last failure or notice; empty when there is none.
    const QString& message() const { return message_; }
    // An account is being checked with its server and added.
    bool working() const { return working_ > 0; }
    QString connectTitle() const { return QStringLiteral("Connect"); }
    // Not while working; an address is needed, and a user name for every kind but Plex. Blanks count
    // as typed; the password may be empty.
    bool canConnect() const;

    // A Plex sign-in runs (its task is held).
    bool signingIn() const { return plexTask_.has_value(); }
    QString signInTitle() const;
    QString cancelTitle() const { return QStringLiteral("Cancel"); }
    // The servers of a signed-in Plex account that wait for the user's choice, and their buttons.
    const std::vector<PlexSignIn::Server>& plexServers() const { return plexServers_; }
    QStringList serverButtons() const;

    // Creates a PIN, opens its page in the browser, waits for the approval and lists the account's
    // servers: none is a notice, one is added at once, more wait for a choice.
    Q_INVOKABLE void signInWithPlex();
    // Stops the sign-in; the button is ready again at once.
    Q_INVOKABLE void cancelPlexSignIn();
    // Adds the server of that button.
    Q_INVOKABLE void addPlexServer(int index);
    // Checks the typed server with its kind's client and adds it.
    Q_INVOKABLE void connect();

signals:
    void fieldsChanged();
    void messageChanged();
    void workingChanged();
    void canConnectChanged();
    void signingInChanged();
    void plexServersChanged();

private:
    struct PlexTask {
        std::uint64_t id;
        std::stop_source stop;
    };

    // The flows are free of the form: they hold the services and reach the form only while it exists.
    static void addServer(std::shared_ptr<const SourceServices> services, QPointer<ConnectSourceForm> form,
                          PlexSignIn::Server server);
    static void endSignIn(const QPointer<ConnectSourceForm>& form, std::uint64_t task, const QString& message);

    void setMessage(const QString& text);
    void beginWork();
    void endWork();
    void setPlexServers(std::vector<PlexSignIn::Server> servers);

    SourceKind kind_;
    std::shared_ptr<const SourceServices> services_;
    QString address_;
    QString username_;
    QString password_;
    QString message_;
    int working_ = 0;
    std::vector<PlexSignIn::Server> plexServers_;
    std::optional<PlexTask> plexTask_;
    std::uint64_t nextTask_ = 1;
};

}  // namespace harmolade
