// The notation controller against a fake page: scripts and when they go out, page messages of every
// shape, and the queries' answers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/notation/PageMessageReceiver.h"
#include "app/notation/TabController.h"
#include "tests/app/notation/FakePageHost.h"

namespace harmolade {
namespace {

using test::FakePageHost;

// Drives a real controller from both ends: JSON bodies are posted as if by the page, and the tests
// read back what the controller did with them. Scripts it sends land in runs, its queries land in
// questions and stay open until a test answers or drops them, and the rest shows as state, signals
// or callbacks. Two conditions gate delivery, a ready message and the page being in a window. The
// fake starts inside a window, so posting ready is enough to open the gate.
constexpr const char* kReady = R"({"type":"ready"})";
// One track is enough to let the beat, onset, bar and section queries reach the page; with no
// tracks they answer empty without asking.
constexpr const char* kOneTrack = R"({"type":"loaded","title":"Song","barCount":4,"tracks":[{"index":0,"name":"Gtr"}]})";

// Gives each test a fresh controller that has seen no message yet, so a test chooses for itself
// when ready arrives.
class TabControllerTest : public ::testing::Test {
protected:
    TabControllerTest() {
        auto fake = std::make_unique<FakePageHost>();
        // The raw pointer has to be taken before the move, which leaves fake null.
        page = fake.get();
        controller = std::make_unique<TabController>(std::move(fake));
    }

    // Ready, shown and with a loaded tab of one track; the scripts so far forgotten.
    void makeReadyWithTracks() {
        page->post(kReady);
        page->post(kOneTrack);
        page->runs.clear();
    }

    // Not owned: the host was handed to the controller, so this pointer is good only while the
    // controller lives.
    FakePageHost* page = nullptr;
    std::unique_ptr<TabController> controller;
};

// ---- when scripts go out ----

TEST_F(TabControllerTest, QueuedScriptsGoOutInOrderOnceReadyAndShown) {
    // The page is in a window but has not said ready, so these wait in the queue that
    // pendingScripts() shows.
    controller->run("a()");
    controller->run("b()");
    controller->run("c()");
    EXPECT_TRUE(page->runs.isEmpty());
    EXPECT_EQ(controller->pendingScripts(), QStringList({"a()", "b()", "c()"}));

    // Ready is the last missing condition, so this message itself flushes the queue, first in,
    // first out.
    page->post(kReady);
    EXPECT_EQ(page->runs, QStringList({"a()", "b()", "c()"}));
    EXPECT_TRUE(controller->pendingScripts().isEmpty());

    controller->run("d()");  // ready and shown: at once
    EXPECT_EQ(page->runs.last(), "d()");
}

TEST_F(TabControllerTest, ReadyWithoutAWindowWaitsForTheWindow) {
    // Leaving first makes ready arrive while the window is still missing, the reverse of the usual
    // order.
    page->leaveWindow();
    controller->run("a()");
    controller->run("a()");  // repeats are kept
    page->post(kReady);
    // Ready on its own must neither send the scripts nor lose them.
    EXPECT_TRUE(page->runs.isEmpty());
    EXPECT_EQ(controller->pendingScripts().size(), 2);

    // Entering the window flushes here, with no new call to run() and no second ready message.
    page->enterWindow();
    EXPECT_EQ(page->runs, QStringList({"a()", "a()"}));
    EXPECT_TRUE(controller->pendingScripts().isEmpty());

    // Leaving the window queues again; entering delivers again.
    page->leaveWindow();
    controller->run("b()");
    // Still the two earlier runs: b() is held back although the page is ready.
    EXPECT_EQ(page->runs.size(), 2);
    page->enterWindow();
    // Readiness outlasts a spell outside the window, so b() goes out without another ready
    // message.
    EXPECT_EQ(page->runs.last(), "b()");
}

// The counterpart of the test above: here the window is present and ready is what is missing.
TEST_F(TabControllerTest, EnteringAWindowBeforeReadyDeliversNothing) {
    page->leaveWindow();
    controller->run("a()");
    page->enterWindow();
    EXPECT_TRUE(page->runs.isEmpty());
    // The script is still queued, so a later ready message can deliver it.
    EXPECT_EQ(controller->pendingScripts(), QStringList({"a()"}));
}

// A position or pulse describes one moment, so replaying it later would show the page a stale
// state. Both closed gates are tried: first before ready, then ready but outside a window.
TEST_F(TabControllerTest, PositionsAndPulsesAreDroppedNotQueuedUntilDeliverable) {
    controller->setTime(3.0);
    controller->pulse(true);
    EXPECT_TRUE(page->runs.isEmpty());
    EXPECT_TRUE(controller->pendingScripts().isEmpty());

    page->post(kReady);
    page->leaveWindow();
    controller->setTime(3.0);
    controller->pulse(false);
    page->enterWindow();
    // Entering would have flushed anything queued, so empty runs show that neither the early calls
    // nor the ones made outside the window were kept.
    EXPECT_TRUE(page->runs.isEmpty());

    controller->setTime(3.0);
    controller->pulse(false);
    // The same calls now go straight through; 3.0 seconds become 3000.0 milliseconds in the
    // script.
    EXPECT_EQ(page->runs, QStringList({"Melodrasco.setTime(3000.0)", "Melodrasco.pulse(false)"}));
}

// ---- the exact texts ----

TEST_F(TabControllerTest, ScriptTexts) {
    // With the gate open, each call below leaves its script in runs at once.
    page->post(kReady);
    // Seconds go out as milliseconds with a decimal point: 1.5 gives 1500.0 and 0.0123 gives 12.3.
    // Times below zero and NaN both end as 0.0. NaN needs its own care, because every ordering
    // comparison with it is false and a plain "less than zero" test lets it through.
    const struct {
        std::function<void(TabController&)> call;
        const char* script;
    } cases[] = {
        {[](TabController& c) { c.setTime(-0.2); }, "Melodrasco.setTime(0.0)"},
        {[](TabController& c) { c.setTime(1.5); }, "Melodrasco.setTime(1500.0)"},
        {[](TabController& c) { c.setTime(0.0123); }, "Melodrasco.setTime(12.3)"},
        {[](TabController& c) { c.setTime(std::nan("")); }, "Melodrasco.setTime(0.0)"},
        {[](TabController& c) { c.select(BarSelection(2, 5)); }, "Melodrasco.select(2, 5)"},
        {[](TabController& c) { c.select(std::nullopt); }, "Melodrasco.select(null)"},
        {[](TabController& c) { c.setTricky({BarSelection(3, 4), BarSelection(10, 12)}); },
         "Melodrasco.setTricky([[3, 4], [10, 12]])"},
        {[](TabController& c) { c.setTricky({}); }, "Melodrasco.setTricky([])"},
        {[](TabController& c) { c.setPlaying(true); }, "Melodrasco.setPlaying(true)"},
        {[](TabController& c) { c.setPlaying(false); }, "Melodrasco.setPlaying(false)"},
        {[](TabController& c) { c.setEditing(true); }, "Melodrasco.setEditing(true)"},
        {[](TabController& c) { c.setEditing(false); }, "Melodrasco.setEditing(false)"},
        {[](TabController& c) { c.pulse(true); }, "Melodrasco.pulse(true)"},
    };
    for (const auto& c : cases) {
        // Without this the scripts of earlier cases would still be in the list compared below.
        page->runs.clear();
        c.call(*controller);
        // Comparing the whole list, not just its last entry, also fails a call that sends two
        // scripts.
        EXPECT_EQ(page->runs, QStringList({c.script})) << c.script;
    }
}

TEST_F(TabControllerTest, PositionsGoThroughTheTimeMap) {
    page->post(kReady);
    // The offset is added before the conversion to milliseconds: 3.5 − 2 = 1.5 s gives 1500.0. For
    // 1.0 the mapped time is −1 s, which goes out as 0.0, so the lower limit applies after the
    // map. Limiting first would have sent −1000.0.
    controller->setTimeMap(TabTimeMap({}, -2.0));  // tab time = recording time − 2 s
    controller->setTime(3.5);
    controller->setTime(1.0);
    EXPECT_EQ(page->runs, QStringList({"Melodrasco.setTime(1500.0)", "Melodrasco.setTime(0.0)"}));
}

TEST_F(TabControllerTest, SelectPublishesTheSelection) {
    // No ready message is posted in this test, so the selection and its signal must not wait for
    // the script to reach the page.
    QSignalSpy changed(controller.get(), &TabController::selectionChanged);
    controller->select(BarSelection(2, 5));
    EXPECT_EQ(controller->selection(), BarSelection(2, 5));
    controller->select(std::nullopt);
    EXPECT_EQ(controller->selection(), std::nullopt);
    // One signal for setting and one for clearing.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(TabControllerTest, LeavingEditingClearsThePickedNoteBeforeTheScript) {
    page->post(kReady);
    // Strings count from 1 in the order of the tuning: string 3 is the entry 55, and fret 5 on it
    // gives pitch 60.
    page->post(R"({"type":"note","string":3,"fret":5,"pitch":60,"tuning":[64,59,55,50,45,40]})");
    ASSERT_TRUE(controller->pickedNote());
    // Turning editing on keeps the picked note; turning it off is what clears it. This call also
    // puts a script in runs, so the runs.last() read in the slot below has an entry to look at.
    controller->setEditing(true);
    EXPECT_TRUE(controller->pickedNote());
    // Starts false, so the test also fails if the signal is not sent.
    bool clearedFirst = false;
    // The order can be seen only from inside the signal, since by the time setEditing() returns
    // both the clearing and the script are done. The slot requires the note to be gone already and
    // the closing script not yet sent.
    QObject::connect(controller.get(), &TabController::pickedNoteChanged,
                     [&] { clearedFirst = !controller->pickedNote() && page->runs.last() != "Melodrasco.setEditing(false)"; });
    controller->setEditing(false);
    EXPECT_TRUE(clearedFirst);
    EXPECT_FALSE(controller->isEditingNotes());
    EXPECT_EQ(page->runs.last(), "Melodrasco.setEditing(false)");
}

TEST_F(TabControllerTest, ALoadedTabWhileEditingTurnsTheEditorOnOnce) {
    // Unlike setEditing(), this sets the flag without sending a script.
    controller->setEditingNotes(true);
    page->post(kOneTrack);
    // The single entry comes from the loaded message, which reads the flag and queues the script
    // although the page is not ready.
    EXPECT_EQ(controller->pendingScripts(), QStringList({"Melodrasco.setEditing(true)"}));
    page->post(kReady);
    page->post(kOneTrack);
    // The first entry is the queued one, released by ready; the second comes from the second load.
    // Each loaded tab gets its own script, and ready adds none.
    EXPECT_EQ(page->runs, QStringList({"Melodrasco.setEditing(true)", "Melodrasco.setEditing(true)"}));

    controller->setEditingNotes(false);
    page->runs.clear();
    page->post(kOneTrack);
    // With the flag off, a load sends nothing, not even setEditing(false).
    EXPECT_TRUE(page->runs.isEmpty());
}

// ---- messages ----

struct Callbacks {
    // Recording seconds, after the time map has been undone.
    std::vector<double> seeks;
    std::vector<std::tuple<double, double, std::optional<int>>> taps;
    // Action names in order of arrival, including ones the controller does not know.
    QStringList pedals;
    // The decoded bytes, not the base64 text.
    std::vector<QByteArray> edits;
    std::vector<json::Json> editorMessages;
};

// Runs a table of page messages. A message with a wrong or missing entry is not refused as a whole
// by one common rule: depending on the entry, it falls back to a default, drops one element,
// empties a list or makes the message do nothing.
TEST_F(TabControllerTest, MessagesOfEveryShape) {
    struct Case {
        const char* name;
        // Posted in order to one controller. Cases with several messages first set a state, then
        // show whether the last message keeps or clears it.
        std::vector<std::string> messages;
        std::function<void(const TabController&, const Callbacks&)> check;
    };
    const std::vector<int> standard = {64, 59, 55, 50, 45, 40};
    const std::vector<Case> cases = {
        {"loaded without tracks", {R"({"type":"loaded","title":"T","album":"A","barCount":12})"},
         [](const TabController& c, const Callbacks&) {
             // A missing track list does not stop the title, album and bar count from being read.
             EXPECT_TRUE(c.tracks().empty());
             EXPECT_EQ(c.title(), "T");
             EXPECT_EQ(c.album(), "A");
             EXPECT_EQ(c.barCount(), 12);
         }},
        {"loaded tracks with defaults",
         {R"({"type":"loaded","tracks":[{"index":2},{"name":"no index"},{"index":1.5},
             {"index":0,"name":"Bass","isPercussion":false,"tuning":[43,38,33,28],"program":33},
             {"index":3,"isPercussion":1,"tuning":[40,"E"],"program":2.5}]})"},
         [](const TabController& c, const Callbacks&) {
             // Of five entries, the one with no index and the one with index 1.5 are dropped, and
             // the others keep the order of the message: 2, 0, 3. An element that is no object is
             // treated more harshly: in the next case a 7 in the list leaves no tracks at all, not
             // even the ones loaded before.
             ASSERT_EQ(c.tracks().size(), 3u);
             // An unnamed track is named from its index plus one, so index 2 becomes "Track 3".
             EXPECT_EQ(c.tracks()[0], (TrackInfo{2, "Track 3", false, {}, std::nullopt}));
             EXPECT_EQ(c.tracks()[1], (TrackInfo{0, "Bass", false, {43, 38, 33, 28}, 33}));
             // Mistyped entries fall back one by one: a percussion flag of 1 is no Boolean and
             // gives false, one text in the tuning empties the whole tuning, and 2.5 is no
             // program.
             EXPECT_EQ(c.tracks()[2], (TrackInfo{3, "Track 4", false, {}, std::nullopt}));
             EXPECT_EQ(c.title(), "");
             EXPECT_EQ(c.barCount(), 0);
         }},
        {"loaded with tracks of another kind",
         {kOneTrack, R"({"type":"loaded","tracks":[{"index":0},7]})"},
         [](const TabController& c, const Callbacks&) { EXPECT_TRUE(c.tracks().empty()); }},
        {"loaded with a fractional bar count and a numeric title",
         {R"({"type":"loaded","title":5,"barCount":2.5})"},
         [](const TabController& c, const Callbacks&) {
             // Values of the wrong kind are not converted: 5 does not become the title "5", and
             // 2.5 bars are not rounded.
             EXPECT_EQ(c.title(), "");
             EXPECT_EQ(c.barCount(), 0);
         }},
        {"loaded clears the error, selection and picked note",
         {R"({"type":"error","message":"bad"})", R"({"type":"selection","firstBar":1,"lastBar":2})",
          R"({"type":"note","string":1,"fret":0,"pitch":40,"tuning":[40]})", R"({"type":"loaded"})"},
         [](const TabController& c, const Callbacks&) {
             // The first three messages set one of these each; the bare loaded message must clear
             // them although it carries no other entry.
             EXPECT_EQ(c.errorMessage(), std::nullopt);
             EXPECT_EQ(c.selection(), std::nullopt);
             EXPECT_EQ(c.pickedNote(), std::nullopt);
         }},
        {"rendered", {R"({"type":"rendered","tracks":[0,2]})"},
         [](const TabController& c, const Callbacks&) { EXPECT_EQ(c.shownTracks(), (std::vector<int>{0, 2})); }},
        {"rendered without a usable list keeps the shown tracks",
         {R"({"type":"rendered","tracks":[1]})", R"({"type":"rendered"})", R"({"type":"rendered","tracks":[0,1.5]})"},
         [](const TabController& c, const Callbacks&) { EXPECT_EQ(c.shownTracks(), std::vector<int>{1}); }},
        {"seek", {R"({"type":"seek","timeMs":2000})"},
         [](const TabController&, const Callbacks& cb) { EXPECT_EQ(cb.seeks, std::vector<double>{5.0}); }},
        {"seek without a usable time", {R"({"type":"seek"})", R"({"type":"seek","timeMs":"2000"})", R"({"type":"seek","timeMs":true})"},
         [](const TabController&, const Callbacks& cb) { EXPECT_TRUE(cb.seeks.empty()); }},
        {"note with the required fields only", {R"({"type":"note","string":3,"fret":5,"pitch":60,"tuning":[64,59,55,50,45,40]})"},
         [standard](const TabController& c, const Callbacks&) {
             // The absent optional entries give bar 0, no time and no other notes.
             EXPECT_EQ(c.pickedNote(), (PickedNote{3, 5, 60, standard, 0, std::nullopt, {}}));
         }},
        {"note with every field",
         {R"({"type":"note","string":3,"fret":5,"pitch":60,"tuning":[64,59,55,50,45,40],"bar":7,"time":12.25,"others":[1,2]})"},
         [standard](const TabController& c, const Callbacks&) {
             // The time stays 12.25 in spite of the −3 s map set below, so a picked note keeps tab
             // time, unlike a seek.
             EXPECT_EQ(c.pickedNote(), (PickedNote{3, 5, 60, standard, 7, 12.25, {1, 2}}));
         }},
        {"note with optional fields of another kind",
         {R"({"type":"note","string":3,"fret":5,"pitch":60,"tuning":[64],"bar":2.5,"time":"1","others":[1,"2"]})"},
         [](const TabController& c, const Callbacks&) {
             // Bad optional entries do not cost the note itself, and one text among the others
             // empties that list. String 3 is accepted with a tuning of one entry: the string
             // number is not checked against the tuning's length.
             EXPECT_EQ(c.pickedNote(), (PickedNote{3, 5, 60, {64}, 0, std::nullopt, {}}));
         }},
        {"note without tuning", {R"({"type":"note","string":1,"fret":0,"pitch":40,"tuning":[40]})",
                                 R"({"type":"note","string":3,"fret":5,"pitch":60})"},
         [](const TabController& c, const Callbacks&) { EXPECT_EQ(c.pickedNote(), std::nullopt); }},
        {"note with a fractional fret or a bad tuning",
         {R"({"type":"note","string":3,"fret":5.5,"pitch":60,"tuning":[64]})",
          R"({"type":"note","string":3,"fret":5,"pitch":60,"tuning":[64, null]})"},
         [](const TabController& c, const Callbacks&) { EXPECT_EQ(c.pickedNote(), std::nullopt); }},
        {"a whole number written with a fraction is an integer",
         {R"({"type":"selection","firstBar":2.0,"lastBar":4})"},
         [](const TabController& c, const Callbacks&) { EXPECT_EQ(c.selection(), BarSelection(2, 4)); }},
        {"edited", {R"({"type":"edited","base64":"UEsDBA=="})"},
         [](const TabController&, const Callbacks& cb) { EXPECT_EQ(cb.edits, std::vector<QByteArray>{"PK\x03\x04"}); }},
        {"edited that is not strict base64",
         {R"({"type":"edited","base64":"UEsDBA"})", R"({"type":"edited","base64":"UEsD\nBA=="})",
          R"({"type":"edited","base64":"UEsDBA=\u003d="})", R"({"type":"edited","base64":"UEs-BA=="})",
          R"({"type":"edited","base64":"UE=sDBA="})", R"({"type":"edited","base64":""})", R"({"type":"edited"})",
          R"({"type":"edited","base64":42})"},
         [](const TabController&, const Callbacks& cb) { EXPECT_TRUE(cb.edits.empty()); }},
        {"pedal", {R"({"type":"pedal","action":"playPause"})", R"({"type":"pedal","action":"dance"})", R"({"type":"pedal"})",
                   R"({"type":"pedal","action":1})"},
         [](const TabController&, const Callbacks& cb) { EXPECT_EQ(cb.pedals, QStringList({"playPause", "dance"})); }},
        {"selection", {R"({"type":"selection","firstBar":4,"lastBar":7})"},
         [](const TabController& c, const Callbacks&) {
             // Asserted because the next line dereferences the selection. Bars count from zero
             // inside and from one in the label, so 4 to 7 reads as 5 to 8.
             ASSERT_TRUE(c.selection());
             EXPECT_EQ(c.selection()->label(), QStringLiteral("Bars 5\u20138"));
         }},
        {"selection with only its first bar", {R"({"type":"selection","firstBar":4,"lastBar":7})", R"({"type":"selection","firstBar":4})"},
         [](const TabController& c, const Callbacks&) { EXPECT_EQ(c.selection(), std::nullopt); }},
        {"selection backwards is none", {R"({"type":"selection","firstBar":4,"lastBar":7})", R"({"type":"selection","firstBar":7,"lastBar":4})"},
         [](const TabController& c, const Callbacks&) { EXPECT_EQ(c.selection(), std::nullopt); }},
        {"error", {R"({"type":"error","message":"This file isn't a Guitar Pro tab."})"},
         [](const TabController& c, const Callbacks&) { EXPECT_EQ(c.errorMessage(), "This file isn't a Guitar Pro tab."); }},
        {"error without a message", {R"({"type":"error","message":"x"})", R"({"type":"error"})"},
         [](const TabController& c, const Callbacks&) { EXPECT_EQ(c.errorMessage(), std::nullopt); }},
        {"editor messages go to the editor whole", {R"({"type":"caret","caret":{"bar":1}})", R"({"type":"notice","message":"m"})"},
         [](const TabController&, const Callbacks& cb) {
             // An assertion, because the next line indexes the list.
             ASSERT_EQ(cb.editorMessages.size(), 2u);
             // Compares parsed JSON, so the order of keys and the spacing don't matter, but a lost
             // "type" entry would.
             EXPECT_EQ(cb.editorMessages[0], json::Json::parse(R"({"type":"caret","caret":{"bar":1}})"));
         }},
        {"bodies that are no message",
         {"not json", "[1,2]", R"("ready")", R"({"type":7})", R"({"kind":"seek","timeMs":1})", "{\"type\":\"caret\"", ""},
         [](const TabController& c, const Callbacks& cb) {
             EXPECT_TRUE(cb.editorMessages.empty());
             EXPECT_TRUE(cb.seeks.empty());
             // One body is the bare JSON text "ready", which must not count as a ready message.
             EXPECT_FALSE(c.isReady());
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, so no state of one case can make the next one pass.
        auto fake = std::make_unique<FakePageHost>();
        // Bound before the move; the object stays where it is and the controller keeps it alive.
        FakePageHost& fakePage = *fake;
        TabController tab(std::move(fake));
        // Seeks run the map backwards: 2000 ms is 2 s of tab time, and 2 + 3 gives the 5.0
        // expected in the seek case.
        tab.setTimeMap(TabTimeMap({}, -3.0));  // tab time = recording time − 3 s
        Callbacks callbacks;
        tab.onSeekRequest = [&](double t) { callbacks.seeks.push_back(t); };
        tab.onPedal = [&](const QString& a) { callbacks.pedals << a; };
        tab.onEdited = [&](const QByteArray& b) { callbacks.edits.push_back(b); };
        tab.onEditorMessage = [&](const json::Json& m) { callbacks.editorMessages.push_back(m); };
        // No case posts a valid ready message, so these also show that messages are handled before
        // the page is ready.
        for (const std::string& message : c.messages) fakePage.post(message);
        c.check(tab, callbacks);
    }
}

// Counts a first list, the same list again and a message with no list at all. The last keeps the
// shown tracks, yet it still signals, so a listener can't take the signal to mean that the tracks
// differ.
TEST_F(TabControllerTest, RenderedNotifiesEvenWhenNothingChanged) {
    QSignalSpy shown(controller.get(), &TabController::shownTracksChanged);
    page->post(R"({"type":"rendered","tracks":[0]})");
    page->post(R"({"type":"rendered","tracks":[0]})");
    page->post(R"({"type":"rendered"})");
    EXPECT_EQ(shown.count(), 3);
}

TEST_F(TabControllerTest, AnArmedSyncTapTakesTheNextSeek) {
    std::vector<std::tuple<double, double, std::optional<int>>> taps;
    std::vector<double> seeks;
    // Starts with a value, so finding it empty later proves that the callback ran and saw the tap
    // disarmed.
    std::optional<double> armedDuringTap = 0.0;
    controller->onSeekRequest = [&](double t) { seeks.push_back(t); };
    controller->onSyncTap = [&](double audio, double tab, std::optional<int> bar) {
        taps.emplace_back(audio, tab, bar);
        armedDuringTap = controller->syncAudioTime();
    };

    // Arms one tap at 12.5 s of audio; the next seek with a usable time is paired with it instead
    // of moving playback.
    controller->setSyncAudioTime(12.5);
    page->post(R"({"type":"seek"})");  // no time: the tap stays armed
    EXPECT_EQ(controller->syncAudioTime(), 12.5);

    page->post(R"({"type":"seek","timeMs":2000,"bar":3})");
    EXPECT_EQ(controller->syncAudioTime(), std::nullopt);
    EXPECT_EQ(armedDuringTap, std::nullopt);  // disarmed before the callback ran

    // A tap serves one seek, so it has to be armed anew.
    controller->setSyncAudioTime(20.0);
    page->post(R"({"type":"seek","timeMs":2500,"bar":1.5})");
    controller->setSyncAudioTime(30.0);
    // The callback is removed between arming and the seek: the tap is still consumed, and the seek
    // is not passed to onSeekRequest instead.
    controller->onSyncTap = nullptr;
    page->post(R"({"type":"seek","timeMs":100})");  // used up even without a callback
    EXPECT_EQ(controller->syncAudioTime(), std::nullopt);

    // Nothing is armed now, so this one is an ordinary seek.
    page->post(R"({"type":"seek","timeMs":2000})");
    using Tap = std::tuple<double, double, std::optional<int>>;
    // The fractional bar 1.5 is dropped, but its tap still counts, with no bar.
    EXPECT_EQ(taps, (std::vector<Tap>{{12.5, 2.0, 3}, {20.0, 2.5, std::nullopt}}));
    // The seeks taken by taps must not show up here, including the one at 100 ms that found no
    // callback.
    EXPECT_EQ(seeks, std::vector<double>{2.0});
}

TEST_F(TabControllerTest, MessagesAfterTheControllerIsGoneAreDropped) {
    PageMessageReceiver receiver;
    auto tab = std::make_unique<TabController>(std::make_unique<FakePageHost>());
    receiver.setController(tab.get());
    receiver.post(R"({"type":"loaded","title":"T"})");
    // Proves that the receiver really reached the controller; otherwise the message after the
    // reset would test nothing.
    EXPECT_EQ(tab->title(), "T");
    tab.reset();
    receiver.post(R"({"type":"loaded","title":"U"})");  // nothing to reach, nothing breaks
}

// ---- queries ----

TEST_F(TabControllerTest, QueriesWithoutTracksAnswerEmptyWithoutAsking) {
    page->post(kReady);
    // The page is ready and shown, so the missing tracks are the only reason to answer empty. No
    // question is answered in this test, so the results must be there at once.
    EXPECT_TRUE(controller->beatTimes().result().empty());
    EXPECT_TRUE(controller->noteOnsets(60.0).result().empty());
    EXPECT_TRUE(controller->barTimes().result().empty());
    EXPECT_TRUE(controller->sections().result().empty());
    EXPECT_TRUE(page->questions.empty());
}

TEST_F(TabControllerTest, QueriesBeforeReadyOrOutsideAWindowAnswerEmpty) {
    // Tracks are loaded first, so that what holds the queries back is the closed gate and not a
    // missing track.
    page->post(kOneTrack);
    EXPECT_TRUE(controller->beatTimes().result().empty());
    // evaluate() has no empty list to return; an invalid QVariant stands for no answer.
    EXPECT_FALSE(controller->evaluate("1").result().isValid());
    page->post(kReady);
    page->leaveWindow();
    EXPECT_TRUE(controller->barTimes().result().empty());
    EXPECT_FALSE(controller->evaluate("1").result().isValid());
    EXPECT_TRUE(page->questions.empty());
}

TEST_F(TabControllerTest, QueryTextsAndAnswers) {
    makeReadyWithTracks();

    auto beats = controller->beatTimes();
    // The argument is passed on in its own unit, unlike setTime(), and a large value must be
    // written in plain digits with ".0", not with an exponent.
    auto onsets = controller->noteOnsets(100000.0);
    auto bars = controller->barTimes();
    auto sections = controller->sections();
    ASSERT_EQ(page->questions.size(), 4u);
    // The page turns its result into one JSON text, which the controller then parses; evaluate()
    // leaves its script unwrapped.
    EXPECT_EQ(page->questions[0].script, "JSON.stringify(Melodrasco.beatTimes())");
    EXPECT_EQ(page->questions[1].script, "JSON.stringify(Melodrasco.noteOnsets(100000.0))");
    EXPECT_EQ(page->questions[2].script, "JSON.stringify(Melodrasco.barTimes())");
    EXPECT_EQ(page->questions[3].script, "JSON.stringify(Melodrasco.sections())");
    EXPECT_FALSE(beats.isFinished());

    // Answers go to the oldest open question, so the order here must follow the order of asking
    // above.
    page->answer(QStringLiteral("[0, 0.5, 1]"));
    page->answer(QStringLiteral(R"({"guitar":[0,0.5],"bass":[]})"));
    page->answer(QStringLiteral(R"([{"time":0,"end":2,"bar":0},{"time":2,"end":4},{"time":"2","end":4,"bar":1},
                                  {"time":2,"end":4,"bar":1.5},{"time":6,"end":8,"bar":0}])"));
    page->answer(QStringLiteral(R"([{"bar":0,"name":"Intro","time":0},{"bar":3,"time":12},{"bar":3,"name":"Verse","time":12}])"));

    EXPECT_EQ(beats.result(), (std::vector<double>{0, 0.5, 1}));
    // A part without onsets keeps its key with an empty list.
    EXPECT_EQ(onsets.result(), (TabController::OnsetsByPart{{"guitar", {0, 0.5}}, {"bass", {}}}));
    // Of five rows, the ones with no bar, a text as time and a bar of 1.5 are dropped. Bar 0
    // appears twice, at 0 s and at 6 s, because a bar may be played more than once and repeats are
    // not merged.
    EXPECT_EQ(bars.result(), (std::vector<PlayedBar>{{0, 2, 0}, {6, 8, 0}}));
    // The row without a name is dropped, not given a default.
    EXPECT_EQ(sections.result(), (std::vector<TabSection>{{0, "Intro", 0}, {3, "Verse", 12}}));
}

TEST_F(TabControllerTest, AnswersOfTheWrongFormGiveEmptyResults) {
    makeReadyWithTracks();
    // Each asks its question and returns how to read whether the answer came out empty.
    using Ask = std::function<std::function<bool()>(TabController&)>;
    const Ask beats = [](TabController& c) {
        auto f = c.beatTimes();
        // The future is captured by value, because the local one is gone when the check runs.
        return std::function<bool()>([f] { return f.result().empty(); });
    };
    const Ask onsets = [](TabController& c) {
        auto f = c.noteOnsets(60.0);
        return std::function<bool()>([f] { return f.result().empty(); });
    };
    const Ask bars = [](TabController& c) {
        auto f = c.barTimes();
        return std::function<bool()>([f] { return f.result().empty(); });
    };
    const Ask sections = [](TabController& c) {
        auto f = c.sections();
        return std::function<bool()>([f] { return f.result().empty(); });
    };
    const struct {
        const char* name;
        // A reference to one of the four functions above, which must outlive the table.
        const Ask& ask;
        // A QVariant and not a text, since two cases answer with a plain number and with no value.
        QVariant answer;
    } cases[] = {
        {"beats with a text", beats, QStringLiteral(R"([0, "1", 2])")},
        {"beats as a number value", beats, QVariant(3.0)},
        {"beats not JSON", beats, QStringLiteral("[0,")},
        {"beats without a value", beats, QVariant()},
        {"beats as a JSON number", beats, QStringLiteral("5")},
        {"onsets with a number", onsets, QStringLiteral(R"({"guitar":[1],"bass":2})")},
        {"onsets as a list", onsets, QStringLiteral("[[1]]")},
        {"bars with a number", bars, QStringLiteral(R"([{"time":0,"end":2,"bar":0}, 3])")},
        {"sections as one object", sections, QStringLiteral(R"({"bar":0,"name":"Intro","time":0})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks the question, so it must come before the answer below.
        const auto isEmpty = c.ask(*controller);
        page->answer(c.answer);
        EXPECT_TRUE(isEmpty());
    }
}

TEST_F(TabControllerTest, AQuestionThePageDropsAnswersEmpty) {
    makeReadyWithTracks();
    // Two kinds of query are left open, to see what each gives when its question is dropped.
    auto bars = controller->barTimes();
    auto value = controller->evaluate("HarmoladeEditor.key('a', false, false, false, false)");
    page->drop();
    page->drop();
    // Checked before the result is read, because reading an unfinished one could block the test.
    ASSERT_TRUE(bars.isFinished());
    EXPECT_TRUE(bars.result().empty());
    ASSERT_TRUE(value.isFinished());
    EXPECT_FALSE(value.result().isValid());
}

TEST_F(TabControllerTest, EvaluateHandsBackTheValueWithoutNeedingTracks) {
    page->post(kReady);
    auto value = controller->evaluate("HarmoladeEditor.key('a', false, false, false, false)");
    ASSERT_EQ(page->questions.size(), 1u);
    // The text goes to the page as given, without JSON.stringify around it.
    EXPECT_EQ(page->questions[0].script, "HarmoladeEditor.key('a', false, false, false, false)");
    page->answer(true);
    EXPECT_EQ(value.result(), QVariant(true));
}

// ---- records ----

TEST(BarSelection, Labels) {
    // A selection of one bar uses the singular and no range.
    EXPECT_EQ(BarSelection(4, 4).label(), "Bar 5");
    EXPECT_EQ(BarSelection(4, 7).label(), QStringLiteral("Bars 5\u20138"));
    EXPECT_EQ(BarSelection(0, 0).label(), "Bar 1");
    // A backwards pair gives no selection; the ends are not swapped.
    EXPECT_EQ(BarSelection::between(7, 4), std::nullopt);
    EXPECT_EQ(BarSelection::between(4, 7), BarSelection(4, 7));
}

}  // namespace
}  // namespace harmolade
