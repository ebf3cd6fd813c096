/*
 * Keeps the text of an edit field in step with an account's stored name. follow() brings the name
 * in when the settings, the account or the store changes, and commit() sends the text out.
 * Settings and account id may be set in either order, since both methods wait for the two.
 */
#include "app/shell/SourceNameField.h"

#include "app/shell/SourcesSettings.h"

namespace harmolade {

SourceNameField::SourceNameField(QObject* parent) : QObject(parent) {}

QObject* SourceNameField::settingsObject() const { return settings_.data(); }

void SourceNameField::setSettings(QObject* settings) {
    auto* screen = qobject_cast<SourcesSettings*>(settings);
    if (screen == settings_) return;
    // Otherwise the previous settings object would go on triggering follow().
    QObject::disconnect(following_);
    settings_ = screen;
    if (screen) following_ = QObject::connect(screen, &SourcesSettings::accountsChanged, this, &SourceNameField::follow);
    emit settingsChanged();
    follow();
}

void SourceNameField::setAccountId(const QString& id) {
    if (id == accountId_) return;
    accountId_ = id;
    emit accountIdChanged();
    follow();
}

void SourceNameField::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit textChanged();
}

void SourceNameField::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    emit focusedChanged();
    if (!focused) commit();
}

void SourceNameField::follow() {
    if (focused_ || !settings_ || accountId_.isEmpty()) return;
    const QString name = settings_->nameOf(accountId_);
    if (!name.isEmpty()) setText(name);
}

void SourceNameField::commit() {
    if (!settings_ || accountId_.isEmpty()) return;
    // While the field has the focus follow() does nothing, so the returned name has to be shown
    // here.
    setText(settings_->rename(accountId_, text_));
}

}  // namespace harmolade
