/*
 * Turns stored QVariants back into typed values and keeps the settings file behind them. The
 * templates in the header look a key up and pass what they find to the matching decode, and an
 * empty result makes them fall back to the key's default. The decoders share no state and check
 * the variant's type before converting, because QVariant's own conversions would turn foreign
 * entries into plausible values. Removal goes through one untyped method, which announces the
 * change after the entry has gone.
 */
#include "app/shell/Settings.h"

#include <limits>

#include "shared/AppPaths.h"

namespace harmolade {

// A settings file read back from disk holds every scalar as text; a value set in this run keeps its
// type. Both forms are read, anything else counts as not stored.

std::optional<bool> SettingCoding<bool>::decode(const QVariant& stored) {
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    if (stored.typeId() == QMetaType::QString) {
        // Only these exact lowercase words count: "1" or "True" reads as not stored.
        const QString text = stored.toString();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

std::optional<qint64> SettingCoding<qint64>::decode(const QVariant& stored) {
    // Stays false for a type not listed below, so such a value is refused along with text that
    // does not parse, such as "12.5".
    bool ok = false;
    qint64 value = 0;
    switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        value = stored.toLongLong(&ok);
        break;
    case QMetaType::QString:
        value = stored.toString().toLongLong(&ok);
        break;
    default:
        break;
    }
    if (!ok) return std::nullopt;
    return value;
}

std::optional<int> SettingCoding<int>::decode(const QVariant& stored) {
    const auto wide = SettingCoding<qint64>::decode(stored);
    // Checked in 64 bits before narrowing: 3000000000 is above the int maximum of 2147483647 and
    // gives nothing instead of wrapping to a negative number.
    if (!wide || *wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*wide);
}

std::optional<double> SettingCoding<double>::decode(const QVariant& stored) {
    bool ok = false;
    double value = 0;
    switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        value = stored.toDouble(&ok);
        break;
    case QMetaType::QString:
        value = stored.toString().toDouble(&ok);
        break;
    default:
        break;
    }
    // Text such as "nan" or "inf" parses successfully, so the finite check is needed besides ok.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<QString> SettingCoding<QString>::decode(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    return stored.toString();
}

std::optional<std::string> SettingCoding<std::string>::decode(const QVariant& stored) {
    const auto text = SettingCoding<QString>::decode(stored);
    if (!text) return std::nullopt;
    return text->toStdString();
}

std::optional<QByteArray> SettingCoding<QByteArray>::decode(const QVariant& stored) {
    if (stored.typeId() == QMetaType::QByteArray) return stored.toByteArray();
    // Text is taken as its UTF-8 bytes.
    if (stored.typeId() == QMetaType::QString) return stored.toString().toUtf8();
    return std::nullopt;
}

std::optional<QStringList> SettingCoding<QStringList>::decode(const QVariant& stored) {
    // The file keeps an empty list as "@Invalid()" and a one-item list as plain text.
    if (!stored.isValid()) return QStringList{};
    if (stored.typeId() == QMetaType::QStringList) return stored.toStringList();
    // The text becomes the single item whole, without being split.
    if (stored.typeId() == QMetaType::QString) return QStringList{stored.toString()};
    return std::nullopt;
}

QVariant SettingCoding<QStringList>::encode(const QStringList& value) { return value; }

std::optional<QDateTime> SettingCoding<QDateTime>::decode(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QDateTime) return std::nullopt;
    const QDateTime date = stored.toDateTime();
    // A variant can hold a date of the right type that is still invalid, and that counts as not
    // stored.
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<QVariantMap> SettingCoding<QVariantMap>::decode(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return stored.toMap();
}

Settings::Settings(QObject* parent)
    : Settings(QString::fromStdString(paths::settingsFile().string()), parent) {}

// The explicit INI format keeps the storage the same whichever file is given.
Settings::Settings(const QString& file, QObject* parent) : QObject(parent), settings_(file, QSettings::IniFormat) {}

Settings::~Settings() = default;

// QSettings also takes in changes other processes made to the file here, and those send no changed
// signal.
void Settings::sync() { settings_.sync(); }

void Settings::removeNamed(const QString& key) {
    // Removing a key that is not stored stays silent, since its value does not change.
    if (!settings_.contains(key)) return;
    settings_.remove(key);
    // Sent after the removal, so that a handler from onChange() that reads the value gets the
    // default.
    emit changed(key);
}

}  // namespace harmolade
