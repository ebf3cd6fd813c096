#pragma once
// A note editor wired to a notation controller on a fake page that is ready and shown, on a manual
// clock, with the page's editor messages handed to the editor the way the song screen wires them.

#include <memory>
#include <string>

#include <QPointer>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/notation/TabController.h"
#include "app/notation/TabEditor.h"
#include "tests/app/notation/FakePageHost.h"
#include "tests/app/shell/ManualScheduler.h"

namespace harmolade::test {

// A caret on the lowest string of a standard-tuned six-string guitar, bar 3 (index 2), beat 2 of 4.
inline json::Json sixStringCaret() {
    return json::Json{{"bar", 2},          {"beat", 1},    {"beats", 4},
                      {"string", 1},       {"strings", 6}, {"tuning", {64, 59, 55, 50, 45, 40}},
                      {"duration", 4},     {"time", 4.5}};
}

inline json::Json caretMessage(const json::Json& caret, bool canUndo = false, bool canRedo = false) {
    return json::Json{{"type", "caret"}, {"canUndo", canUndo}, {"canRedo", canRedo}, {"caret", caret}};
}

class NoteEditorFixture : public ::testing::Test {
protected:
    NoteEditorFixture() {
        auto fake = std::make_unique<FakePageHost>();
        page = fake.get();
        controller = std::make_unique<TabController>(std::move(fake));
        editor = std::make_unique<TabEditor>(scheduler);
        editor->reset();
        editor->setTab(controller.get());
        controller->onEditorMessage = [weak = QPointer<TabEditor>(editor.get())](const json::Json& message) {
            if (weak) weak->handle(message);
        };
        page->post(R"({"type":"ready"})");
        page->runs.clear();
    }

    // A message as the page posts it, through the controller.
    void post(const json::Json& message) { page->post(message.dump()); }
    void showCaret(const json::Json& caret, bool canUndo = false, bool canRedo = false) {
        post(caretMessage(caret, canUndo, canRedo));
        ASSERT_TRUE(editor->caret().has_value()) << caret.dump();
    }
    // The scripts the page has received since the last call.
    QStringList takeScripts() { return std::exchange(page->runs, {}); }

    ManualScheduler scheduler;
    FakePageHost* page = nullptr;
    std::unique_ptr<TabController> controller;
    std::unique_ptr<TabEditor> editor;
};

}  // namespace harmolade::test
