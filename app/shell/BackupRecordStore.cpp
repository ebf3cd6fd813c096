/*
 * Keeps records as byte-array values in a QSettings, either the application's own or a named INI
 * file.
 */
#include "app/shell/BackupRecordStore.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace harmolade {

SettingsBackupRecordStore::SettingsBackupRecordStore() : settings_(std::make_unique<QSettings>()) {}

SettingsBackupRecordStore::SettingsBackupRecordStore(const std::string& fileName)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(fileName), QSettings::IniFormat)) {}

SettingsBackupRecordStore::~SettingsBackupRecordStore() = default;

std::optional<QByteArray> SettingsBackupRecordStore::load(const std::string& key) {
    const QVariant value = settings_->value(QString::fromStdString(key));
    // A value of another type under the key, such as text, counts as no record instead of being
    // converted.
    if (!value.isValid() || value.typeId() != QMetaType::QByteArray) return std::nullopt;
    return value.toByteArray();
}

void SettingsBackupRecordStore::store(const QByteArray& bytes, const std::string& key) {
    // QSettings may write to disk later, not during this call.
    settings_->setValue(QString::fromStdString(key), bytes);
}

}  // namespace harmolade
