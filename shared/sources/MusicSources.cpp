/*
 * Works out how this installation presents itself to servers and how accounts are labelled. The
 * device's name and identifier are computed on first use and then kept in the object; the
 * identifier is also stored in the settings, so it survives a restart. Account names take one
 * path: newAccount() passes the typed name and address to displayName(), which falls back on the
 * kind's label and lets displayHost() shorten the host.
 */
#include "shared/sources/MusicSources.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>

#include "shared/sources/SourceText.h"

namespace harmolade {

namespace {

// A server identifier (a UUID, a 40-digit machine id) rather than a name: at least 8 characters, all
// hexadecimal digits or "-", with at least one digit.
bool looksLikeIdentifier(const QString& name) {
    // "cafe-2024" counts as an identifier: nine characters, all hexadecimal or "-", with digits.
    // "deadbeef" has no digit and stays a name, as does "Media123" because of its "M".
    if (name.size() < 8) return false;
    bool digit = false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool isDigit = u >= u'0' && u <= u'9';
        const bool isHexLetter = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!isDigit && !isHexLetter && u != u'-') return false;
        digit = digit || isDigit;
    }
    return digit;
}

// Reads at most 64 KiB of the file. A file that cannot be opened and one without a usable name
// both lead to the host name.
QString systemDeviceName() {
    QFile file(QStringLiteral("/etc/machine-info"));
    if (file.open(QIODevice::ReadOnly))
        if (auto pretty = prettyHostname(file.read(64 * 1024))) return *pretty;
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("Mac") : host;
}

}  // namespace

std::optional<QString> prettyHostname(const QByteArray& machineInfo) {
    static const QByteArray key = "PRETTY_HOSTNAME=";
    // An empty value does not end the search: the first line that yields a non-empty name wins.
    for (const QByteArray& rawLine : machineInfo.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(key)) continue;
        QByteArray value = line.mid(key.size());
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        // Text in single quotes is taken literally, without escapes.
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            value = value.mid(1, value.size() - 2);
        } else if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            QByteArray unescaped;
            // The bounds leave out both quotes. A backslash is dropped and the character after it
            // kept, so "Bob\"s" reads as Bob"s. A backslash right before the closing quote has
            // nothing to escape and stays.
            for (qsizetype i = 1; i + 1 < value.size(); ++i) {
                if (value[i] == '\\' && i + 2 < value.size()) ++i;
                unescaped += value[i];
            }
            value = unescaped;
        }
        const QString name = QString::fromUtf8(value).trimmed();
        if (!name.isEmpty()) return name;
    }
    return std::nullopt;
}

MusicSources::MusicSources(QNetworkAccessManager& network, QSettings& settings, Setup setup)
    : network_(network), settings_(settings), setup_(std::move(setup)) {}

QString MusicSources::deviceName() const {
    // Concurrent first callers wait here until one has filled the field. It is not written again,
    // so the read below needs no lock.
    std::call_once(deviceNameOnce_, [this] { deviceName_ = setup_.deviceName.value_or(systemDeviceName()); });
    return deviceName_;
}

QString MusicSources::deviceID() const {
    std::call_once(deviceIDOnce_, [this] {
        deviceID_ = settings_.value(deviceIDKey).toString();
        // A missing setting and an empty one are treated alike. The new identifier is stored at
        // once, so later launches present the same device to the servers.
        if (deviceID_.isEmpty()) {
            deviceID_ = QString::fromStdString(Uuid::random().toString());
            settings_.setValue(deviceIDKey, deviceID_);
        }
    });
    return deviceID_;
}

QString MusicSources::appVersion() const {
    return setup_.appVersion.isEmpty() ? QStringLiteral("1.0") : setup_.appVersion;
}

QString MusicSources::displayName(const QString& name, SourceKind kind, const std::optional<QString>& host) const {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() && !looksLikeIdentifier(trimmed)) return trimmed;
    QString label = accountLabel(kind);
    if (host) label += QStringLiteral(" on ") + displayHost(*host);
    return label;
}

QString MusicSources::displayName(const QString& name, SourceKind kind, const QUrl& address) const {
    const QString host = address.host();
    // An empty host becomes no host, otherwise the label would end in a bare " on ".
    return displayName(name, kind, host.isEmpty() ? std::nullopt : std::optional<QString>(host));
}

QString MusicSources::displayHost(const QString& host) const {
    const QString& domain = setup_.directConnectionDomain;
    // The test for an empty domain is needed because every string ends with the empty one, and
    // ordinary hosts would then be handled as Plex ones.
    if (domain.isEmpty() || !host.endsWith(domain, Qt::CaseSensitive)) return host;
    const QString firstLabel = host.split(u'.', Qt::SkipEmptyParts).value(0);
    const QStringList pieces = firstLabel.split(u'-', Qt::SkipEmptyParts);
    if (pieces.size() != 4) return QStringLiteral("Plex relay");
    for (const QString& piece : pieces)
        if (!sourcing::readDecimalInteger(piece)) return QStringLiteral("Plex relay");
    return pieces.join(u'.');
}

QString MusicSources::displayAddress(const SourceAccount& account) const {
    const QString host = account.baseURL.host();
    return host.isEmpty() ? account.baseURL.toString() : displayHost(host);
}

SourceAccount MusicSources::newAccount(SourceKind kind, const QString& name, const QUrl& baseURL,
                                       std::optional<QString> username, std::optional<QString> userID,
                                       Uuid id) const {
    SourceAccount account;
    account.id = id;
    account.kind = kind;
    // The stored name may differ from the typed one: an empty or identifier-like name is replaced
    // here, once, by the label.
    account.name = displayName(name, kind, baseURL);
    account.baseURL = baseURL;
    account.username = std::move(username);
    account.userID = std::move(userID);
    return account;
}

}  // namespace harmolade
