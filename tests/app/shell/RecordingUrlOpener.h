#pragma once
// Keeps every address it is asked to open instead of opening it.

#include <QList>
#include <QUrl>

#include "app/shell/UrlOpener.h"

namespace harmolade::test {

class RecordingUrlOpener final : public UrlOpener {
public:
    using UrlOpener::UrlOpener;
    void open(const QUrl& url) override { opened.append(url); }
    bool tryOpen(const QUrl& url) override {
        open(url);
        return !failing;
    }

    QList<QUrl> opened;
    bool failing = false;  // as on a computer with nothing to open addresses with
};

}  // namespace harmolade::test
