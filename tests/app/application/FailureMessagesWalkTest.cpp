// What the assembled application says when something fails, as `main` puts it together, on a real X
// display and a real sound server: a damaged audio file given on the command line and then handed
// over by a second start, a song file saved under a name typed without its extension, a save that
// fails after another song was selected, and a saved file that no file manager can show (titled as
// saved, with the note that it could not be shown). Each
// failure is read where the user reads it: in the alert on the screen. The window is touched only
// with keys and clicks; the state objects are only read.

#include <chrono>
#include <filesystem>
#include <string>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "app/application/HarmoladeApplication.h"
#include "app/application/OpenedFiles.h"
#include "app/library/LibraryViewModel.h"
#include "app/library/SongDetail.h"
#include "app/song/SongScreen.h"
#include "tests/app/application/AppWalk.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const QString kNotAudio = QStringLiteral("That file isn't an audio file Harmolade can open.");

// An xdg-open first on PATH that finds nothing to open folders with, as on a desktop without a file
// manager: the real one ends with 3 then.
class NoFolderOpener {
public:
    NoFolderOpener() : path_(qgetenv("PATH")) {
        writeFile(bin_ / "xdg-open", "#!/bin/sh\nexit 3\n");
        fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
        qputenv("PATH", QByteArray::fromStdString(bin_.path().string()) + ":" + path_);
    }
    ~NoFolderOpener() { qputenv("PATH", path_); }

private:
    TemporaryFolder bin_;
    QByteArray path_;
};

// The alert (a dialog drawn in the window) whose body reads `message`, or null.
QQuickItem* shownAlert(const QString& message) { return message.isEmpty() ? nullptr : shownText(message); }

// Closes the shown alert with its "OK".
bool closeAlert() {
    QQuickItem* ok = nullptr;
    if (!waitUntil([&] { return (ok = shownButton(QStringLiteral("OK"))) != nullptr; })) return false;
    click(*ok);
    return waitUntil([&] { return shownButton(QStringLiteral("OK")) == nullptr; });
}

// "Save Song File…" from the pane's song-file menu: the save dialog, its name typed as the user
// types it, and "Save".
bool saveSongFileAs(const QString& typedName) {
    QQuickItem* menuButton = shownNamed(QStringLiteral("songFileButton"));
    if (!menuButton) return false;
    click(*menuButton);
    QQuickItem* item = nullptr;
    if (!waitUntil([&] { return (item = shownNamed(QStringLiteral("saveSongFileItem"))) != nullptr; })) return false;
    click(*item);
    QQuickItem* field = nullptr;
    if (!waitUntil([&] { return (field = shownNamed(QStringLiteral("fileNameTextField"))) != nullptr; }, 10s))
        return false;
    click(*field);
    QTest::keyClick(field->window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->window(), Qt::Key_Backspace);
    for (const QChar c : typedName) QTest::keyClick(field->window(), c.toLatin1());
    spinEvents(100ms);
    QQuickItem* save = shownButton(QStringLiteral("Save"));
    if (!save) return false;
    click(*save);
    return true;
}

TEST(FailureMessagesWalk, EveryFailureIsSaidInTheWindow) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    DummySoundServer sound(44100);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder files;
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {}).string()));
    const fs::path recording = files / "Evening Practice.wav";
    ASSERT_TRUE(writeWalkRecording(recording));
    // Named like audio, but no decoder can read it.
    const fs::path damaged = files / "Damaged.mp3";
    writeFile(damaged, std::string(64 * 1024, 'x'));
    NoFolderOpener noFileManager;

    // Started with the damaged file on its command line, as main() opens its arguments once the
    // window is there: the alert waits for the library behind the sign-in gate.
    AssembledApplication app;
    QQuickWindow* window = app.start();
    ASSERT_NE(window, nullptr);
    window->resize(1400, 900);
    app.harmolade.openUrls(openedFiles::urlsFromArguments({QString::fromStdString(damaged.string())}, QDir::currentPath()));
    ASSERT_TRUE(skipToLibrary());
    const bool saidAtStart = waitUntil([&] { return shownAlert(kNotAudio) != nullptr; }, 10s);
    EXPECT_TRUE(saidAtStart) << "a damaged file on the command line is dropped without a word";
    saveScreenshot(*window, QStringLiteral("failures-1-command-line"));
    if (saidAtStart) {
        ASSERT_TRUE(closeAlert());
    }

    // Handed over by a second start: the same alert.
    ASSERT_TRUE(openFromDesktop(damaged));
    const bool saidOnHandOver = waitUntil([&] { return shownAlert(kNotAudio) != nullptr; }, 10s);
    EXPECT_TRUE(saidOnHandOver) << "a damaged file from a second start is dropped without a word";
    if (saidOnHandOver) {
        ASSERT_TRUE(closeAlert());
    }

    // A song of one's own is opened, then the tutorial song is selected in its place.
    SongScreen* screen = openRecording(*window, recording);
    ASSERT_NE(screen, nullptr);
    QQuickItem* tutorialRow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tutorialRow = shownText(QStringLiteral("Swing Low"))) != nullptr; }, 30s));
    click(*tutorialRow);
    SongDetail* pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pane = app.harmolade.libraryView().detail();
        return pane && pane->song().title == "Swing Low" && shownNamed(QStringLiteral("songFileButton"));
    }, 30s));
    spinEvents(500ms);

    // A name no file system takes: the save fails, and the alert over this pane says why.
    ASSERT_TRUE(saveSongFileAs(QString(300, QLatin1Char('n'))));
    // Refused before any stem is encoded.
    ASSERT_TRUE(waitUntil([&] { return pane->hasError(); }, 30s));
    const QString failure = pane->errorMessage();
    EXPECT_TRUE(waitUntil([&] { return shownAlert(failure) != nullptr; }, 5s))
        << "the alert's body is not: " << failure.toStdString();
    EXPECT_NE(shownText(pane->errorTitle()), nullptr);
    saveScreenshot(*window, QStringLiteral("failures-2-save-failed"));
    ASSERT_TRUE(closeAlert());
    ASSERT_FALSE(pane->hasError());

    // A name typed without ".harmolade": saved with it, and the file manager that can't show it is
    // named in the alert.
    const fs::path folder = fs::path(SongDetail::saveFolder().toLocalFile().toStdString());
    const fs::path saved = folder / "My Copy.harmolade";
    ASSERT_TRUE(saveSongFileAs(QStringLiteral("My Copy")));
    // The export runs below playback's priority: on a machine kept busy it takes minutes.
    EXPECT_TRUE(waitUntil([&] { return fs::is_regular_file(saved); }, 300s)) << "nothing saved at " << saved;
    EXPECT_FALSE(fs::exists(folder / "My Copy"));
    waitUntil([&] { return pane->hasError(); }, 10s);
    const QString unshown = pane->errorMessage();
    EXPECT_TRUE(unshown.contains(QString::fromStdString(saved.string()))) << "after saving: " << unshown.toStdString();
    EXPECT_TRUE(waitUntil([&] { return shownAlert(unshown) != nullptr; }, 5s)) << unshown.toStdString();
    // Titled as the success it is: only showing the file failed.
    EXPECT_NE(shownText(QStringLiteral("Song file saved")), nullptr);
    EXPECT_EQ(shownText(QStringLiteral("Something went wrong")), nullptr);
    saveScreenshot(*window, QStringLiteral("failures-3-saved-not-shown"));
    for (const QSize size : {QSize(900, 600), QSize(1100, 720)}) {
        window->resize(size);
        waitUntil([&] { return window->size() == size; }, 10s);
        spinEvents(500ms);
        saveScreenshot(*window, QStringLiteral("failures-3-saved-not-shown-%1x%2").arg(size.width()).arg(size.height()));
    }
    window->resize(1400, 900);
    spinEvents(300ms);
    if (pane->hasError()) {
        ASSERT_TRUE(closeAlert());
    }

    // "Show in file manager" with nothing to show the folder: said, not swallowed.
    QQuickItem* menuButton = shownNamed(QStringLiteral("songFileButton"));
    ASSERT_NE(menuButton, nullptr);
    click(*menuButton);
    QQuickItem* show = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (show = shownNamed(QStringLiteral("showInFileManagerItem"))) != nullptr; }));
    click(*show);
    const bool saidNotShown =
        waitUntil([&] { return shownAlert(QStringLiteral("No file manager could show the song's folder.")) != nullptr; }, 10s);
    EXPECT_TRUE(saidNotShown) << "a folder nothing could show is passed over in silence";
    if (saidNotShown) {
        ASSERT_TRUE(closeAlert());
    }

    window->close();
    spinEvents(200ms);
    qunsetenv("HARMOLADE_RESOURCES");
}

}  // namespace
