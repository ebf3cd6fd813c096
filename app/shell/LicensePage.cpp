/*
 * Shows one acknowledgement and fills in its licence paragraphs later. setName() swaps the item,
 * clears the old paragraphs and calls load(), which reads on a pool thread and queues the result
 * back to setParagraphs(). The constructors don't start a read themselves.
 */
#include "app/shell/LicensePage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtQml/qqmlinfo.h>

#include "app/shell/LicenseText.h"
#include "app/shell/LongWork.h"

namespace harmolade {

LicensePage::LicensePage(QObject* parent) : LicensePage(Acknowledgement{}, &LicenseText::paragraphs, parent) {}

LicensePage::LicensePage(Acknowledgement item, Reader reader, QObject* parent)
    : QObject(parent), item_(std::move(item)), reader_(std::move(reader)) {}

LicensePage::~LicensePage() = default;

void LicensePage::setUrlOpener(QObject* opener) {
    auto* typed = qobject_cast<UrlOpener*>(opener);
    if (opener && !typed) qmlWarning(this) << "urlOpener is not a UrlOpener";
    if (typed == urlOpener_) return;
    urlOpener_ = typed;
    emit urlOpenerChanged();
}

void LicensePage::setName(const QString& name) {
    if (name == item_.name) return;
    const Acknowledgement* item = Acknowledgement::named(name);
    // An unknown name leaves the current item and its paragraphs as they are.
    if (!item) {
        qmlWarning(this) << "no acknowledgement is named" << name;
        return;
    }
    item_ = *item;
    paragraphs_.clear();
    loaded_ = false;
    emit itemChanged();
    emit paragraphsChanged();
    load();
}

void LicensePage::load() {
    QPointer<LicensePage> page(this);
    // The texts and the reader are copied into the task, so the pool thread never reads the page's
    // own fields.
    longWorkPool().start([page, texts = item_.texts, reader = reader_] {
        QStringList paragraphs;
        for (const QString& text : texts) paragraphs += reader(text);
        // Back on the main thread, and only while the page is still open.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        // The call targets the application, which outlives a closed page; the QPointer is then
        // tested on the thread where the page lives.
        QMetaObject::invokeMethod(
            application,
            [page, paragraphs = std::move(paragraphs)]() mutable {
                if (page) page->setParagraphs(std::move(paragraphs));
            },
            Qt::QueuedConnection);
    });
}

void LicensePage::setParagraphs(QStringList paragraphs) {
    paragraphs_ = std::move(paragraphs);
    loaded_ = true;
    emit paragraphsChanged();
}

void LicensePage::openSource() {
    if (!item_.source.isValid()) return;
    if (urlOpener_) {
        urlOpener_->open(item_.source);
        return;
    }
    // Made on first use and kept for later calls.
    if (!ownOpener_) ownOpener_ = std::make_unique<DesktopUrlOpener>();
    ownOpener_->open(item_.source);
}

}  // namespace harmolade
