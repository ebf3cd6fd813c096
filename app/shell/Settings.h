#pragma once
// The application's one store of preferences: typed keys over QSettings, each with its default, and a
// signal whenever a key's stored value changes. State objects take the one Settings by reference;
// tests give it a temporary file. Main thread.
//
// A key is declared once, by the area that owns its family:
//     inline const SettingKey<bool> metronome{"practice.metronome", false};
// and read and written through it:
//     settings.value(metronome); settings.setValue(metronome, true);
//     settings.onChange(metronome, this, [this](bool on) { ... });
//
// Supported value types: bool, int, qint64, double, QString, std::string, QByteArray, QStringList,
// QVariantMap, QDateTime. Another type specialises SettingCoding<T> next to its key.

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace harmolade {

template <class T>
struct SettingKey {
    const char* name;
    T defaultValue;

    QString qName() const { return QString::fromLatin1(name); }
};

// How a value type is stored. `decode` gives nothing for a stored value of another type, so a broken
// or foreign entry reads as the key's default instead of as a wrong value.
template <class T>
struct SettingCoding;

template <>
struct SettingCoding<bool> {
    static std::optional<bool> decode(const QVariant& stored);
    static QVariant encode(bool value) { return value; }
};

template <>
struct SettingCoding<int> {
    static std::optional<int> decode(const QVariant& stored);
    static QVariant encode(int value) { return value; }
};

template <>
struct SettingCoding<qint64> {
    static std::optional<qint64> decode(const QVariant& stored);
    static QVariant encode(qint64 value) { return value; }
};

template <>
struct SettingCoding<double> {
    static std::optional<double> decode(const QVariant& stored);  // finite numbers only
    static QVariant encode(double value) { return value; }
};

template <>
struct SettingCoding<QString> {
    static std::optional<QString> decode(const QVariant& stored);
    static QVariant encode(const QString& value) { return value; }
};

template <>
struct SettingCoding<std::string> {
    static std::optional<std::string> decode(const QVariant& stored);  // UTF-8
    static QVariant encode(const std::string& value) { return QString::fromStdString(value); }
};

template <>
struct SettingCoding<QByteArray> {
    static std::optional<QByteArray> decode(const QVariant& stored);
    static QVariant encode(const QByteArray& value) { return value; }
};

template <>
struct SettingCoding<QStringList> {
    static std::optional<QStringList> decode(const QVariant& stored);
    static QVariant encode(const QStringList& value);
};

template <>
struct SettingCoding<QVariantMap> {
    static std::optional<QVariantMap> decode(const QVariant& stored);
    static QVariant encode(const QVariantMap& value) { return value; }
};

// Dates stored as themselves; anything else under a date key reads as missing.
template <>
struct SettingCoding<QDateTime> {
    static std::optional<QDateTime> decode(const QVariant& stored);
    static QVariant encode(const QDateTime& value) { return value; }
};

class Settings : public QObject {
    Q_OBJECT

public:
    // The application's settings file, Harmolade.conf in $XDG_CONFIG_HOME/Harmolade.
    explicit Settings(QObject* parent = nullptr);
    // A settings file of its own (tests pass a temporary file).
    explicit Settings(const QString& file, QObject* parent = nullptr);
    ~Settings() override;

    // The stored value, or the key's default when it is missing or not of the key's type.
    template <class T>
    T value(const SettingKey<T>& key) const {
        return stored(key).value_or(key.defaultValue);
    }

    // The stored value; nothing when it is missing or not of the key's type.
    template <class T>
    std::optional<T> stored(const SettingKey<T>& key) const {
        const QString name = key.qName();
        if (!settings_.contains(name)) return std::nullopt;
        return SettingCoding<T>::decode(settings_.value(name));
    }

    // Stores the value; `changed` follows when it differs from what was stored.
    template <class T>
    void setValue(const SettingKey<T>& key, const T& value) {
        const bool same = stored(key) == std::optional<T>(value);
        settings_.setValue(key.qName(), SettingCoding<T>::encode(value));
        if (!same) emit changed(key.qName());
    }

    template <class T>
    bool contains(const SettingKey<T>& key) const {
        return settings_.contains(key.qName());
    }

    template <class T>
    void remove(const SettingKey<T>& key) {
        removeNamed(key.qName());
    }

    // Calls `onChanged(value)` with the key's new value (its default once removed) after each change,
    // for as long as `context` lives.
    template <class T, class F>
    QMetaObject::Connection onChange(const SettingKey<T>& key, const QObject* context, F onChanged) {
        const QString name = key.qName();
        return connect(this, &Settings::changed, context, [this, key, name, onChanged](const QString& changedKey) {
            if (changedKey == name) onChanged(value(key));
        });
    }

    // Writes pending changes to the file now.
    void sync();

    // The QSettings underneath, for a family that is handed a plain QSettings (media-server sources).
    // Writes through it send no `changed` signal.
    QSettings& store() { return settings_; }

signals:
    // A key's stored value changed or the key was removed.
    void changed(const QString& key);

private:
    void removeNamed(const QString& key);

    QSettings settings_;
};

}  // namespace harmolade
