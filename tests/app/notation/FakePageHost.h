#pragma once
// A notation page host without a page: records the scripts a TabController sends, holds its questions
// until the test answers them, and lets the test post page messages and move the view in and out of a window.

#include <string_view>
#include <vector>

#include <QPointer>
#include <QStringList>

#include "app/notation/PageHost.h"
#include "app/notation/TabController.h"

namespace harmolade::test {

class FakePageHost : public PageHost {
public:
    struct Question {
        QString script;
        Answer answer;
    };

    void attach(TabController* controller) override { controller_ = controller; }
    void run(const QString& script) override { runs << script; }
    void evaluate(const QString& script, Answer answer) override { questions.push_back({script, std::move(answer)}); }
    bool isInWindow() const override { return inWindow; }

    // A message as the page posts it (JSON text).
    void post(std::string_view message) {
        if (controller_) controller_->receivePageMessage(QByteArrayView(message.data(), qsizetype(message.size())));
    }
    void enterWindow() {
        inWindow = true;
        if (controller_) controller_->pageEnteredWindow();
    }
    void leaveWindow() { inWindow = false; }
    // Answers the oldest open question.
    void answer(const QVariant& value) {
        Question question = std::move(questions.front());
        questions.erase(questions.begin());
        question.answer(value);
    }
    // Forgets the oldest open question, as a page that went away would.
    void drop() { questions.erase(questions.begin()); }

    QStringList runs;
    std::vector<Question> questions;
    bool inWindow = true;

private:
    QPointer<TabController> controller_;
};

}  // namespace harmolade::test
