#pragma once
// The page of one credited component: its credits, and its licence texts read and reflowed on the
// thread pool. A page that closes before its texts are read drops the result.

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "app/shell/Acknowledgement.h"
#include "app/shell/UrlOpener.h"

namespace harmolade {

class LicensePage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Setting the name picks the component and starts reading its texts.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY itemChanged)
    Q_PROPERTY(QString use READ use NOTIFY itemChanged)
    Q_PROPERTY(QString license READ license NOTIFY itemChanged)
    Q_PROPERTY(QStringList copyright READ copyright NOTIFY itemChanged)
    Q_PROPERTY(QString credit READ credit NOTIFY itemChanged)    // empty when there is none
    Q_PROPERTY(QString changes READ changes NOTIFY itemChanged)  // empty when there are none
    Q_PROPERTY(QUrl source READ source NOTIFY itemChanged)
    Q_PROPERTY(QStringList paragraphs READ paragraphs NOTIFY paragraphsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY paragraphsChanged)
    // The application's UrlOpener, held weakly; without one the page opens addresses itself.
    Q_PROPERTY(QObject* urlOpener READ urlOpener WRITE setUrlOpener NOTIFY urlOpenerChanged)

public:
    // Reads one licence-text resource into paragraphs; called on a pool thread.
    using Reader = std::function<QStringList(const QString& resource)>;

    explicit LicensePage(QObject* parent = nullptr);
    LicensePage(Acknowledgement item, Reader reader, QObject* parent = nullptr);
    ~LicensePage() override;

    QString name() const { return item_.name; }
    void setName(const QString& name);
    QString use() const { return item_.use; }
    QString license() const { return item_.license; }
    QStringList copyright() const { return item_.copyright; }
    QString credit() const { return item_.credit.value_or(QString()); }
    QString changes() const { return item_.changes.value_or(QString()); }
    QUrl source() const { return item_.source; }
    QStringList paragraphs() const { return paragraphs_; }
    bool loaded() const { return loaded_; }

    // Reads every text of the item, in order, off the main thread; the page shows their
    // paragraphs one after the other once all are read.
    void load();

    QObject* urlOpener() const { return urlOpener_; }
    void setUrlOpener(QObject* opener);

    // Opens the source address through the UrlOpener.
    Q_INVOKABLE void openSource();

signals:
    void itemChanged();
    void paragraphsChanged();
    void urlOpenerChanged();

private:
    void setParagraphs(QStringList paragraphs);

    Acknowledgement item_;
    Reader reader_;
    QPointer<UrlOpener> urlOpener_;
    std::unique_ptr<DesktopUrlOpener> ownOpener_;  // made when needed and no opener was given
    QStringList paragraphs_;
    bool loaded_ = false;
};

}  // namespace harmolade
