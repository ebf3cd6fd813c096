/*
 * Ties a switch to a stored setting and reports the answers given with it. `setOn` writes the
 * setting and emits nothing itself; the settings' change callback does that, so a change made
 * elsewhere reaches the switch by the same path.
 */
#include "app/sync/SharedEditsSettings.h"

#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/sync/EditSharing.h"
#include "app/sync/EditSharingSettings.h"

namespace harmolade {

SharedEditsSettings::SharedEditsSettings(Settings& settings, AccountStore& account, Analytics& analytics,
                                         QObject* parent)
    : QObject(parent), settings_(settings), account_(account), analytics_(analytics) {
    connect(&account_, &AccountStore::accountChanged, this, &SharedEditsSettings::shownChanged);
    settings_.onChange(keys::editsShared, this, [this](const QString&) { emit onChanged(); });
}

bool SharedEditsSettings::shown() const { return account_.isSignedIn(); }

bool SharedEditsSettings::on() const { return EditSharing::isOn(settings_); }

void SharedEditsSettings::setOn(bool on) {
    settings_.setValue(keys::editsShared, on ? QStringLiteral("on") : QStringLiteral("off"));
    // Captured on each call, even when the switch already had this value.
    analytics_.capture(AnalyticsEvent::sharedEditsAnswered, {{"yes", on}, {"where", std::string("profile")}});
}

}  // namespace harmolade
