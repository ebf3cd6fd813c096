/*
 * Each class derives from one real part of the song screen and overrides its seams to append a
 * line to a log instead of running the base code. The text helpers turn arguments into stable
 * strings, and recordingParts wires all the classes to the same log through factories. Since every
 * part appends to one vector, the position of an entry gives its order across parts, not just
 * within one. The log is held by reference, so it must outlive the factories and the parts they
 * make.
 */
#pragma once
// Song screen parts that only write down each seam the screen calls, into one shared log, as
// "part.seam(arguments)": the order in which the screen reaches its parts.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/song/SongScreenEnv.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "app/song/commands/SongCommandsModel.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/tour/SongTour.h"
#include "app/song/transport/SongTransport.h"
#include "app/song/video/SongVideo.h"

namespace harmolade::test {

using SeamLog = std::vector<std::string>;

// These overloads take bool, double or a loop. An int would be ambiguous between bool and double,
// which is why whole numbers below go through std::to_string.
inline std::string text(bool value) { return value ? "true" : "false"; }
// Default stream formatting keeps six significant digits and drops trailing zeros: 10.0 becomes
// "10" and 12.3456789 becomes "12.3457". Expected log lines have to be written that way.
inline std::string text(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
// A loop from 4.0 to 8.5 reads "4...8.5", and no loop reads "none".
inline std::string text(const std::optional<StemPlayer::LoopRange>& loop) {
    return loop ? text(loop->lower) + "..." + text(loop->upper) : "none";
}

class RecordingTransport final : public SongTransport {
public:
    // The base constructor still runs with the real screen; only the overridden seams are
    // replaced.
    RecordingTransport(SongScreen& screen, SeamLog& log) : SongTransport(screen), log_(log) {}
    void seekRequested(double audioTime) override { log_.push_back("transport.seekRequested(" + text(audioTime) + ")"); }
    // Bars are logged as the selection gives them, with no shift: first 4 and last 5 read "4...5".
    // A cleared selection reads "none".
    void selectionDidChange(const std::optional<BarSelection>& s) override {
        log_.push_back("transport.selectionDidChange(" + (s ? std::to_string(s->first()) + "..." + std::to_string(s->last()) : "none") + ")");
    }
    void countingInDidChange(bool countingIn) override { log_.push_back("transport.countingInDidChange(" + text(countingIn) + ")"); }
    void tracksDidChange() override { log_.push_back("transport.tracksDidChange()"); }
    void setPreferOriginal(bool prefer) override { log_.push_back("transport.setPreferOriginal(" + text(prefer) + ")"); }
    // A query rather than an event, so it leaves no entry in the log.
    bool preferOriginal() const override { return prefersOriginal; }
    void playStateChanged(bool playing) override { log_.push_back("transport.playStateChanged(" + text(playing) + ")"); }

    // setPreferOriginal logs its argument without touching this field, so preferOriginal changes
    // its answer only when the field is assigned directly.
    bool prefersOriginal = false;

private:
    SeamLog& log_;
};

class RecordingPractice final : public SongPractice {
public:
    RecordingPractice(SongScreen& screen, SeamLog& log) : SongPractice(screen), log_(log) {}
    void playingDidChange(bool playing) override { log_.push_back("practice.playingDidChange(" + text(playing) + ")"); }
    // The old loop comes first. Switching on a loop from 4 to 8 logs "practice.loopDidChange(none,
    // 4...8)".
    void loopDidChange(const Loop& from, const Loop& to) override {
        log_.push_back("practice.loopDidChange(" + text(from) + ", " + text(to) + ")");
    }
    void loopRestarted() override { log_.push_back("practice.loopRestarted()"); }
    // Only the range is written down, for example "practice.suggestTricky(6...7)"; the base class
    // is not called, so its own handling of the suggestion does not run.
    void suggestTricky(BarRange bars) override {
        log_.push_back("practice.suggestTricky(" + std::to_string(bars.lower) + "..." + std::to_string(bars.upper) + ")");
    }
    void playedThrough() override { log_.push_back("practice.playedThrough()"); }
    void refreshTrickyBars() override { log_.push_back("practice.refreshTrickyBars()"); }
    void updateMetronomeClicks() override { log_.push_back("practice.updateMetronomeClicks()"); }
    void trainerSwitched(bool on) override { log_.push_back("practice.trainerSwitched(" + text(on) + ")"); }
    void loadPracticeBarsIfNeeded() override { log_.push_back("practice.loadPracticeBarsIfNeeded()"); }
    void savePractice() override { log_.push_back("practice.savePractice()"); }
    void resetForNewTab() override { log_.push_back("practice.resetForNewTab()"); }

private:
    SeamLog& log_;
};

class RecordingSync final : public SongSync {
public:
    RecordingSync(SongScreen& screen, SeamLog& log) : SongSync(screen), log_(log) {}
    // Audio time comes before tab time, and a tap without a bar ends in "none": 12.5, 10.0 and no
    // bar give "sync.handleSyncTap(12.5, 10, none)".
    void handleSyncTap(double audioTime, double tabTime, std::optional<int> bar) override {
        log_.push_back("sync.handleSyncTap(" + text(audioTime) + ", " + text(tabTime) + ", " +
                       (bar ? std::to_string(*bar) : "none") + ")");
    }
    void lineUpIfNeverSynced() override { log_.push_back("sync.lineUpIfNeverSynced()"); }
    void fillSyncPoints(bool announce) override { log_.push_back("sync.fillSyncPoints(" + text(announce) + ")"); }
    void resetForNewTab() override { log_.push_back("sync.resetForNewTab()"); }

private:
    SeamLog& log_;
};

class RecordingTabs final : public SongTabs {
public:
    RecordingTabs(SongScreen& screen, SeamLog& log) : SongTabs(screen), log_(log) {}
    void wireEditor() override { log_.push_back("tabs.wireEditor()"); }
    // Logs the size alone and keeps none of the bytes, so two different files of equal length
    // leave the same entry.
    void saveEditedTab(const QByteArray& tabFile) override {
        log_.push_back("tabs.saveEditedTab(" + std::to_string(tabFile.size()) + " bytes)");
    }
    void loadRecommendedTab() override { log_.push_back("tabs.loadRecommendedTab()"); }
    void stopFixingNotes() override { log_.push_back("tabs.stopFixingNotes()"); }

private:
    SeamLog& log_;
};

class RecordingLayout final : public SongLayout {
public:
    RecordingLayout(SongScreen& screen, SeamLog& log) : SongLayout(screen), log_(log) {}
    void contentModeChanged(SongContentMode mode) override {
        log_.push_back("layout.contentModeChanged(" + std::string(toString(mode)) + ")");
    }

private:
    SeamLog& log_;
};

class RecordingChordsWords final : public SongChordsWords {
public:
    RecordingChordsWords(SongScreen& screen, SeamLog& log) : SongChordsWords(screen), log_(log) {}
    void appear() override { log_.push_back("chordsWords.appear()"); }
    // Returns a reference to the list below, so a caller that holds on to it sees the contents
    // change after setCommunity.
    const std::vector<ChordFix>& communityChordFixes() const override { return community; }
    void sharedEditsKeyChanged() override { log_.push_back("chordsWords.sharedEditsKeyChanged()"); }
    void sharedFixesChanged() override { log_.push_back("chordsWords.sharedFixesChanged()"); }
    void fixChord(int beat) override { log_.push_back("chordsWords.fixChord(" + std::to_string(beat) + ")"); }

    // Other players' fixes, as the test hands them in.
    void setCommunity(std::vector<ChordFix> fixes) {
        // The list is replaced before the signal goes out, so a directly connected slot that calls
        // communityChordFixes reads the new fixes.
        community = std::move(fixes);
        emit communityChordFixesChanged();
    }
    // Assigning this directly changes the answer without emitting the signal; setCommunity does
    // both.
    std::vector<ChordFix> community;

private:
    SeamLog& log_;
};

class RecordingVideo final : public SongVideo {
public:
    RecordingVideo(SongScreen& screen, SeamLog& log) : SongVideo(screen), log_(log) {}
    void videoDurationKnown(double seconds) override { log_.push_back("video.videoDurationKnown(" + text(seconds) + ")"); }
    // The six-digit formatting hides the float's rounding error, so a rate of 0.8f logs as "0.8".
    void videoRateChanged(float rate) override { log_.push_back("video.videoRateChanged(" + text(double(rate)) + ")"); }

private:
    SeamLog& log_;
};

class RecordingTour final : public SongTour {
public:
    RecordingTour(SongScreen& screen, SeamLog& log) : SongTour(screen), log_(log) {}
    void tutorialStepChanged() override { log_.push_back("tour.tutorialStepChanged()"); }
    void checkTourProgress() override { log_.push_back("tour.checkTourProgress()"); }
    void navigatorShownChanged(bool shown) override { log_.push_back("tour.navigatorShownChanged(" + text(shown) + ")"); }

private:
    SeamLog& log_;
};

class RecordingCommands final : public SongCommandsModel {
public:
    RecordingCommands(SongScreen& screen, SeamLog& log) : SongCommandsModel(screen), log_(log) {}
    void pedal(const QString& action) override { log_.push_back("commands.pedal(" + action.toStdString() + ")"); }
    void keyboardDidConnect() override { log_.push_back("commands.keyboardDidConnect()"); }
    void keyboardDidDisconnect() override { log_.push_back("commands.keyboardDidDisconnect()"); }

private:
    SeamLog& log_;
};

// Every part recording into `log`.
inline SongScreenParts recordingParts(SeamLog& log) {
    // Each factory captures the log by reference and makes a new part for the screen it is given.
    // Nothing is built or logged until a factory is called, and one set of factories used for two
    // screens would mix both screens' entries in the same log.
    SongScreenParts parts;
    parts.transport = [&log](SongScreen& s) { return new RecordingTransport(s, log); };
    parts.practice = [&log](SongScreen& s) { return new RecordingPractice(s, log); };
    parts.sync = [&log](SongScreen& s) { return new RecordingSync(s, log); };
    parts.tabs = [&log](SongScreen& s) { return new RecordingTabs(s, log); };
    parts.layout = [&log](SongScreen& s) { return new RecordingLayout(s, log); };
    parts.chordsWords = [&log](SongScreen& s) { return new RecordingChordsWords(s, log); };
    parts.video = [&log](SongScreen& s) { return new RecordingVideo(s, log); };
    parts.tour = [&log](SongScreen& s) { return new RecordingTour(s, log); };
    parts.commands = [&log](SongScreen& s) { return new RecordingCommands(s, log); };
    return parts;
}

}  // namespace harmolade::test
