#pragma once
// What library sync keeps between runs (the "sync.*" family): the file hash cache, the songs this
// library has had, the tabs seen per song, the song files refused, and each account's last device list.

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

#include "app/shell/Settings.h"

namespace harmolade::keys {

// Cache key ("name|size|mtime|folder") to the file's BLAKE3 hex.
inline const SettingKey<QVariantMap> syncHashes{"sync.hashes", QVariantMap()};
// Song ids that have been in this library or arrived here.
inline const SettingKey<QStringList> syncKnown{"sync.known", QStringList()};
// Song id to the list of tab hashes this device has had or fetched for it.
inline const SettingKey<QVariantMap> syncSeenTabs{"sync.seenTabs", QVariantMap()};
// Song id to the recording and tab hashes ("<audio>|<tab or none>") of the song file refused last.
inline const SettingKey<QVariantMap> syncRefused{"sync.refused", QVariantMap()};
// Followed by the account id in upper-case UUID text: JSON bytes of the account's device list.
inline constexpr char syncDevicesPrefix[] = "sync.devices.";

}  // namespace harmolade::keys
