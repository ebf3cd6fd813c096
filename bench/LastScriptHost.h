#pragma once
// A ready notation page host without a page that keeps only the last script it was given, so that
// benchmarks measure the application's side of a script and nothing piles up.

#include <QString>

#include "app/notation/PageHost.h"
#include "app/notation/TabController.h"

namespace harmolade::bench {

class LastScriptHost final : public PageHost {
public:
    void attach(TabController* controller) override { controller_ = controller; }
    void run(const QString& script) override { last = script; }
    void evaluate(const QString&, Answer) override {}
    bool isInWindow() const override { return true; }
    void ready() { controller_->receivePageMessage(R"({"type":"ready"})"); }

    QString last;

private:
    TabController* controller_ = nullptr;
};

}  // namespace harmolade::bench
