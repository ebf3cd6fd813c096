#pragma once
// The settings keys of the account area.

#include <QByteArray>
#include <QVariantMap>
#include <string>

#include "app/shell/Settings.h"

namespace harmolade::keys {

// The signed-in (or remembered) account, as its JSON form.
inline const SettingKey<QByteArray> accountCurrent{"account.current", {}};
// The server's experiment assignments for the account: text to text.
inline const SettingKey<QVariantMap> accountExperiments{"account.experiments", {}};
// The user chose to go on without an account.
inline const SettingKey<bool> accountSkippedSignIn{"account.skippedSignIn", false};
// The first-open event has been captured.
inline const SettingKey<bool> analyticsFirstOpened{"analytics.firstOpened", false};
// Who this installation is to the analytics service while no account is identified: a lower-case UUID.
inline const SettingKey<std::string> analyticsAnonymousID{"analytics.anonymousID", {}};

}  // namespace harmolade::keys
