#pragma once
// The connected media servers (Plex, Jellyfin, Emby, Subsonic), kept in the settings under
// "musicSources.accounts", their secrets in the secret store under their own service name.
//
// Stand-in until the media-server sources arrive: it only counts the saved servers.

#include <QObject>
#include <QSettings>
#include <QString>

namespace harmolade {

class SourceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int accountCount READ accountCount CONSTANT)

public:
    // The secret-store service of the media-server secrets: the bundle identifier and ".musicSources".
    static inline const QString kSecretService = QStringLiteral("org.harmolade.Harmolade.musicSources");

    SourceStore(QSettings& settings, QString secretService, QObject* parent = nullptr);

    int accountCount() const { return accountCount_; }
    const QString& secretService() const { return secretService_; }

private:
    QString secretService_;
    int accountCount_ = 0;
};

}  // namespace harmolade
