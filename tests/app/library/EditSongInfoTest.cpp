// The edit-info sheet: filling, when Save is allowed, what a save writes into the library's current
// copy of the song, and the sheet's window staying open with the message of a failed save.

#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/library/EditSongInfo.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

using Fields = EditSongInfo::Fields;

// Several tests spell out these three texts as expected values, so a change here must be made
// there too. Genre stays unset, which the sheet shows as an empty field.
Song sample() {
    Song s = makeSong("Harbour Lights", "The Tidewaters");
    s.album = "Low Water";
    return s;
}

// Each test gets its own library fixture and calls open() first, since the other helpers go
// through library_. Members are destroyed in reverse order, so the sheet goes before the fixture
// that provides the library it works on.
class EditSongInfoTest : public ::testing::Test {
protected:
    // Stores `song`, opens the library and a sheet on the song as it was stored.
    EditSongInfo& open(const Song& song) {
        // The song has to be on disk before the library opens, because the sheet is built from the
        // copy the library loaded and that look-up is dereferenced unchecked.
        fixture_.storeSong(song);
        library_ = &fixture_.openLibrary();
        // A second open() in the same test destroys the previous sheet, so a reference returned
        // earlier must not be used after it.
        sheet_ = std::make_unique<EditSongInfo>(*library_, *library_->song(song.id));
        sheet_->fill();
        return *sheet_;
    }
    // Answers from the library's memory, not the disk: after a failed save it still gives the old
    // title although the folder is gone. The song must be in the library, as the result is
    // dereferenced unchecked.
    Song stored(const Song& song) const { return *library_->song(song.id); }
    std::string storedText(const Song& song) const { return readFile(fixture_.folderOf(song) / "song.json"); }

    LibraryFixture fixture_;
    SongLibrary* library_ = nullptr;
    std::unique_ptr<EditSongInfo> sheet_;
};

}  // namespace

TEST_F(EditSongInfoTest, FillsFromTheSongItOpenedWith) {
    Song s = sample();
    s.credit = "Cover photo: Ana Ruiz";
    EditSongInfo& sheet = open(s);
    EXPECT_EQ(sheet.title(), QStringLiteral("Harbour Lights"));
    EXPECT_EQ(sheet.artist(), QStringLiteral("The Tidewaters"));
    EXPECT_EQ(sheet.album(), QStringLiteral("Low Water"));
    EXPECT_EQ(sheet.genre(), QString());
    EXPECT_TRUE(sheet.hasCredit());
    EXPECT_EQ(sheet.credit(), QStringLiteral("Cover photo: Ana Ruiz"));
    EXPECT_EQ(sheet.heading(), QStringLiteral("Edit Info"));

    // Typing, then coming on screen again, starts over from the song.
    sheet.setArtist(QStringLiteral("Someone"));
    sheet.fill();
    EXPECT_EQ(sheet.artist(), QStringLiteral("The Tidewaters"));
}

TEST_F(EditSongInfoTest, SaveNeedsATitle) {
    EditSongInfo& sheet = open(sample());
    // Empty, three spaces, and a mix of tab, no-break space and ideographic space: each counts as
    // blank, so a check for ASCII spaces alone would not do.
    for (const QString& title : {QString(), QStringLiteral("   "), QStringLiteral("\t\u00A0\u3000")}) {
        sheet.setTitle(title);
        EXPECT_FALSE(sheet.saveEnabled()) << title.toStdString();
    }
    QSignalSpy finished(&sheet, &EditSongInfo::finished);
    sheet.save();
    EXPECT_EQ(finished.count(), 0);
    // A line break is no white space here.
    sheet.setTitle(QStringLiteral("\n"));
    EXPECT_TRUE(sheet.saveEnabled());
    sheet.setTitle(QStringLiteral("  New Title  "));
    EXPECT_TRUE(sheet.saveEnabled());
}

TEST_F(EditSongInfoTest, WhatASaveWrites) {
    struct Case {
        const char* name;
        // Unset and an empty set differ: a song can come in with no record of edits at all, and a
        // save turns that into a set even when nothing changed.
        std::optional<std::set<std::string>> editedBefore;
        Fields typed;  // from the filled fields: "Harbour Lights", "The Tidewaters", "Low Water", ""
        std::string title;
        std::optional<std::string> artist;
        std::optional<std::string> album;
        std::optional<std::string> genre;
        // Plain rather than optional: compared with the song's optional set, even an empty set
        // here requires the saved one to be present.
        std::set<std::string> editedAfter;
    };
    // Each field is trimmed, a blank optional one becomes unset, and a key is added only when the
    // result differs from the song's. So "  The Tidewaters" with a tab behind it trims to the
    // stored artist and adds no key, while a no-break space between two spaces clears the artist
    // and adds "artist". Keys from before are kept: {"title"} plus a typed genre "Folk" gives
    // {"title", "genre"}, although the title itself did not change.
    const std::vector<Case> cases = {
        {"untouched", std::nullopt, {"Harbour Lights", "The Tidewaters", "Low Water", ""}, "Harbour Lights",
         "The Tidewaters", "Low Water", std::nullopt, {}},
        {"spaces around the artist", std::nullopt, {"Harbour Lights", "  The Tidewaters\t", "Low Water", " "},
         "Harbour Lights", "The Tidewaters", "Low Water", std::nullopt, {}},
        {"artist cleared", std::nullopt, {"Harbour Lights", "", "Low Water", ""}, "Harbour Lights", std::nullopt,
         "Low Water", std::nullopt, {"artist"}},
        {"artist only spaces", std::nullopt, {"Harbour Lights", " \u00A0 ", "Low Water", ""}, "Harbour Lights",
         std::nullopt, "Low Water", std::nullopt, {"artist"}},
        {"title trimmed", std::nullopt, {"  Harbour Lights (Live)  ", "The Tidewaters", "Low Water", ""},
         "Harbour Lights (Live)", "The Tidewaters", "Low Water", std::nullopt, {"title"}},
        {"only the genre", std::set<std::string>{"title"}, {"Harbour Lights", "The Tidewaters", "Low Water", "Folk"},
         "Harbour Lights", "The Tidewaters", "Low Water", "Folk", {"title", "genre"}},
        {"case counts", std::nullopt, {"harbour lights", "The Tidewaters", "low water", ""}, "harbour lights",
         "The Tidewaters", "low water", std::nullopt, {"title", "album"}},
        {"keys stay", std::set<std::string>{"artist", "album"}, {"Harbour Lights", "The Tidewaters", "Low Water", ""},
         "Harbour Lights", "The Tidewaters", "Low Water", std::nullopt, {"artist", "album"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song s = sample();
        s.editedFields = c.editedBefore;
        // Stores and opens the song afresh, so no case starts from what the one before it saved.
        EditSongInfo& sheet = open(s);
        sheet.setTitle(c.typed.title);
        sheet.setArtist(c.typed.artist);
        sheet.setAlbum(c.typed.album);
        sheet.setGenre(c.typed.genre);
        QSignalSpy finished(&sheet, &EditSongInfo::finished);
        sheet.save();
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(sheet.error().isEmpty());
        const Song saved = stored(s);
        EXPECT_EQ(saved.title, c.title);
        EXPECT_EQ(saved.artist, c.artist);
        EXPECT_EQ(saved.album, c.album);
        EXPECT_EQ(saved.genre, c.genre);
        EXPECT_EQ(saved.editedFields, c.editedAfter);
    }
    // On disk, an untouched save leaves an empty set.
    Song untouched = sample();
    open(untouched).save();
    // Looks in the raw text because stored() would not show an empty set that was dropped on
    // writing.
    EXPECT_NE(storedText(untouched).find(R"("editedFields":[])"), std::string::npos);
}

TEST_F(EditSongInfoTest, ComposedAndDecomposedAccentsAreOneText) {
    Song s = makeSong("Caf\u00E9", "Ren\u00E9e");
    Song copy = s;
    // apply() works on a plain Song, with no library. The fields spell é as e plus a combining
    // accent, the song as one code point; the two are canonically equivalent, so the song keeps
    // its own spelling and no key is added. The empty album and genre match what the song leaves
    // unset.
    EditSongInfo::apply(Fields{QStringLiteral("Cafe\u0301"), QStringLiteral("Rene\u0301e"), {}, {}}, copy);
    EXPECT_EQ(copy.title, "Caf\u00E9");
    EXPECT_EQ(copy.artist, "Ren\u00E9e");
    EXPECT_EQ(copy.editedFields, std::set<std::string>{});
    // A real change keeps the text as typed.
    EditSongInfo::apply(Fields{QStringLiteral("Cafe\u0301 2"), QStringLiteral("Ren\u00E9e"), {}, {}}, copy);
    // The typed decomposed spelling goes in as it is, without being composed first.
    EXPECT_EQ(copy.title, "Cafe\u0301 2");
    EXPECT_EQ(copy.editedFields, std::set<std::string>{"title"});
}

TEST_F(EditSongInfoTest, SavesAgainstTheLibrarysCurrentCopy) {
    Song s = sample();
    s.album.reset();
    EditSongInfo& sheet = open(s);  // album field empty
    // The metadata look-up stores an album and a year while the sheet is open.
    Song looked = stored(s);
    looked.album = "Found Album";
    looked.year = "1999";
    ASSERT_TRUE(library_->save(looked).ok());
    sheet.setGenre(QStringLiteral("Folk"));
    sheet.save();
    const Song saved = stored(s);
    // The field was empty on opening and was not touched, yet the save compares it with the
    // current copy, where it differs from "Found Album". So the album is cleared and counted as
    // edited.
    EXPECT_EQ(saved.album, std::nullopt);  // the empty field wins
    EXPECT_EQ(saved.year, "1999");         // what the sheet does not show stays
    EXPECT_EQ(saved.genre, "Folk");
    EXPECT_EQ(saved.editedFields, (std::set<std::string>{"album", "genre"}));
}

TEST_F(EditSongInfoTest, ASongDeletedMeanwhileIsNotWritten) {
    const Song s = sample();
    EditSongInfo& sheet = open(s);
    ASSERT_TRUE(library_->remove(stored(s)));
    ASSERT_FALSE(library_->song(s.id));
    sheet.setTitle(QStringLiteral("Changed"));
    QSignalSpy finished(&sheet, &EditSongInfo::finished);
    sheet.save();
    // finished is reported although nothing was written: with the song gone, the sheet has no more
    // to do.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(fs::exists(fixture_.folderOf(s)));
    EXPECT_FALSE(library_->song(s.id));
}

TEST_F(EditSongInfoTest, AFailedSaveKeepsTheSheetOpenWithItsMessage) {
    const Song s = sample();
    EditSongInfo& sheet = open(s);
    // The song's folder turns into a file: song.json cannot be written (even as root).
    fs::remove_all(fixture_.folderOf(s));
    writeFile(fixture_.folderOf(s), "not a folder");
    sheet.setTitle(QStringLiteral("Changed"));
    QSignalSpy finished(&sheet, &EditSongInfo::finished);
    QSignalSpy error(&sheet, &EditSongInfo::errorChanged);
    sheet.save();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(error.count(), 1);
    EXPECT_FALSE(sheet.error().isEmpty());
    EXPECT_EQ(sheet.title(), QStringLiteral("Changed"));  // the typing is still there
    // The library must not take the new title before the write has succeeded, or it would show a
    // title the disk does not have.
    EXPECT_EQ(stored(s).title, "Harbour Lights");

    // Once the folder is back, the same typing saves and the message goes.
    fs::remove(fixture_.folderOf(s));
    // Only the disk is restored, with the old title; the library is not reopened and goes on from
    // its copy in memory.
    fixture_.storeSong(s);
    sheet.save();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(sheet.error().isEmpty());
    EXPECT_EQ(stored(s).title, "Changed");
}

TEST_F(EditSongInfoTest, TheWindow) {
    Song s = sample();
    s.credit = "Cover: Ana Ruiz";
    EditSongInfo& sheet = open(s);
    sheet.setTitle(QString());  // filled again when the window comes on screen

    // Optional so that collecting can stop early: it covers loading and the first showing, and
    // ends at reset(), before the failing save.
    std::optional<CollectedWarnings> warnings(std::in_place);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Harmolade/Library/EditSongInfoView.qml")));
    // info is passed at creation so that the view's bindings have it from the start. The cast
    // gives null if creation failed or the root is no window. The window is declared after the
    // engine and so destroyed before it.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{QStringLiteral("info"), QVariant::fromValue(&sheet)}})));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    EXPECT_GE(window->minimumWidth(), 460);
    EXPECT_GE(window->minimumHeight(), 420);
    EXPECT_EQ(window->title(), QStringLiteral("Edit Info"));
    EXPECT_EQ(window->modality(), Qt::WindowModal);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    // The title was blanked above, so this text can only come from the sheet being filled again on
    // showing.
    EXPECT_EQ(sheet.title(), QStringLiteral("Harbour Lights"));
    EXPECT_TRUE(warnings->messages().isEmpty()) << warnings->messages().join(QLatin1Char('\n')).toStdString();
    warnings.reset();

    auto* save = window->findChild<QQuickItem*>(QStringLiteral("saveButton"));
    auto* titleRow = window->findChild<QQuickItem*>(QStringLiteral("titleRow"));
    auto* credit = window->findChild<QQuickItem*>(QStringLiteral("credit"));
    auto* errorLabel = window->findChild<QQuickItem*>(QStringLiteral("error"));
    ASSERT_TRUE(save && titleRow && credit && errorLabel);
    auto* titleField = titleRow->property("field").value<QQuickItem*>();
    ASSERT_NE(titleField, nullptr);
    EXPECT_EQ(titleField->property("text").toString(), QStringLiteral("Harbour Lights"));
    EXPECT_TRUE(credit->isVisible());
    EXPECT_EQ(credit->property("text").toString(), QStringLiteral("Cover: Ana Ruiz"));
    EXPECT_FALSE(errorLabel->isVisible());

    sheet.setTitle(QStringLiteral("  "));
    EXPECT_FALSE(save->isEnabled());
    sheet.setTitle(QStringLiteral("Changed"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(titleField->property("text").toString(), QStringLiteral("Changed"));

    // A failed save leaves the window up with the message.
    fs::remove_all(fixture_.folderOf(s));
    writeFile(fixture_.folderOf(s), "not a folder");
    QMetaObject::invokeMethod(save, "clicked");
    // Lets a queued close take effect first; otherwise the window could look open just because the
    // events had not run.
    spinEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(errorLabel->isVisible());
    EXPECT_EQ(errorLabel->property("text").toString(), sheet.error());

    // Cancel closes it; nothing is written.
    auto* cancel = window->findChild<QQuickItem*>(QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    QMetaObject::invokeMethod(cancel, "clicked");
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    // Neither the failed save nor Cancel may put "Changed" into the library.
    EXPECT_EQ(stored(s).title, "Harbour Lights");
}

TEST_F(EditSongInfoTest, TheWindowClosesAfterASave) {
    const Song s = sample();
    EditSongInfo& sheet = open(s);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Harmolade/Library/EditSongInfoView.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{QStringLiteral("info"), QVariant::fromValue(&sheet)}})));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    sheet.setGenre(QStringLiteral("Folk"));
    QMetaObject::invokeMethod(window->findChild<QQuickItem*>(QStringLiteral("saveButton")), "clicked");
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(stored(s).genre, "Folk");
}
