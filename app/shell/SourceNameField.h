#pragma once
// The name of one connected server, edited in place: it shows the stored name and follows changes in
// the store while the user is not editing it; Return or leaving the field renames the account.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class SourcesSettings;

class SourceNameField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId NOTIFY accountIdChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString toolTip READ toolTip CONSTANT)

public:
    explicit SourceNameField(QObject* parent = nullptr);

    QObject* settingsObject() const;
    void setSettings(QObject* settings);
    const QString& accountId() const { return accountId_; }
    void setAccountId(const QString& id);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    bool focused() const { return focused_; }
    // Losing the focus commits.
    void setFocused(bool focused);

    QString label() const { return QStringLiteral("Name"); }
    QString toolTip() const { return QStringLiteral("Click to rename"); }

    // Renames the account unless the text is its name, then shows the name the store holds.
    Q_INVOKABLE void commit();

signals:
    void settingsChanged();
    void accountIdChanged();
    void textChanged();
    void focusedChanged();

private:
    // The stored name, while the user is not editing.
    void follow();

    QPointer<SourcesSettings> settings_;
    QMetaObject::Connection following_;
    QString accountId_;
    QString text_;
    bool focused_ = false;
};

}  // namespace harmolade
