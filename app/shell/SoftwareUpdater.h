#pragma once
// Checks the update feed for a newer Harmolade when asked. Without a feed (the default: Linux
// distributions ship updates through their package manager) a check only says so. The feed is an
// appcast: the newest <item> names its version in a "shortVersionString" or "version" element or
// enclosure attribute, and its page in <link>. Main thread.

#include <optional>

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace harmolade {

struct AppConfig;
class UrlOpener;

class SoftwareUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasFeed READ hasFeed CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool canOpenUpdate READ canOpenUpdate NOTIFY stateChanged)

public:
    static inline const QString kPackageManagerText =
        QStringLiteral("Updates to Harmolade come through your system's package manager.");
    static inline const QString kUpToDateText = QStringLiteral("Harmolade is up to date.");
    static inline const QString kFailedText = QStringLiteral("Couldn't check for updates. Try again later.");

    SoftwareUpdater(const AppConfig& config, QNetworkAccessManager& network, UrlOpener& opener,
                    QObject* parent = nullptr);

    bool hasFeed() const;
    bool checking() const { return checking_; }
    // What the last check found; empty before the first.
    QString message() const { return message_; }
    bool canOpenUpdate() const { return update_.isValid(); }

    Q_INVOKABLE void checkForUpdates();
    // Opens the page of the update the last check found.
    Q_INVOKABLE void openUpdate();

    // The newest version an appcast offers and its page; nothing when it offers none.
    struct Offer {
        QString version;
        QUrl page;
    };
    static std::optional<Offer> newestOffer(const QByteArray& appcast);

signals:
    void stateChanged();

private:
    void finish(QString message, QUrl update = {});

    const AppConfig& config_;
    QNetworkAccessManager& network_;
    UrlOpener& opener_;
    bool checking_ = false;
    QString message_;
    QUrl update_;
};

}  // namespace harmolade
