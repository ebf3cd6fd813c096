#pragma once
// Where song backup records are kept: one value per record key, outside the song folders.

#include <memory>
#include <optional>
#include <string>

#include <QByteArray>

class QSettings;

namespace harmolade {

class BackupRecordStore {
public:
    virtual ~BackupRecordStore() = default;
    virtual std::optional<QByteArray> load(const std::string& key) = 0;
    // Replaces any record under the key.
    virtual void store(const QByteArray& bytes, const std::string& key) = 0;
};

// Records in the application's settings, or in the given settings file.
class SettingsBackupRecordStore final : public BackupRecordStore {
public:
    SettingsBackupRecordStore();
    explicit SettingsBackupRecordStore(const std::string& fileName);
    ~SettingsBackupRecordStore() override;

    std::optional<QByteArray> load(const std::string& key) override;
    void store(const QByteArray& bytes, const std::string& key) override;

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace harmolade
