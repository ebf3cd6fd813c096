// Runs in its own executable: the MIME database reads its folders once, so our MIME XML must be in
// the test home's data folder before anything asks it.

#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

#include "shared/DocumentTypes.h"
#include "shared/GuitarProFile.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

// The source tree comes in through a compile-time definition, so the tests read the resource files
// where they are kept and not an installed copy.
const std::filesystem::path kResources = std::filesystem::path(HARMOLADE_SOURCE_DIR) / "resources";

class DocumentTypes : public ::testing::Test {
protected:
    // GoogleTest runs this once, ahead of the first test of the suite, so the XML is in place
    // before any test here builds a QMimeDatabase.
    static void SetUpTestSuite() {
        // Installed as `cmake --install` would, into the (temporary) user data folder.
        const auto packages = std::filesystem::path(qgetenv("XDG_DATA_HOME").toStdString()) / "mime" / "packages";
        // No update-mime-database run follows the copy, so Qt has to take the types from the XML
        // itself.
        test::writeFile(packages / "org.harmolade.Harmolade.xml",
                        test::readFile(kResources / "org.harmolade.Harmolade.xml"));
    }
};

}  // namespace

TEST_F(DocumentTypes, OurMimeXmlNamesTabsAndSongFiles) {
    const QMimeDatabase database;
    // MatchExtension goes by the name alone, so none of these files need exist. "GP5" checks that
    // upper case is accepted too.
    for (const char* extension : {"gp", "gpx", "gp5", "gp4", "gp3", "GP5"})
        EXPECT_EQ(database.mimeTypeForFile(QStringLiteral("tab.") + extension, QMimeDatabase::MatchExtension).name(),
                  guitarProType)
            << extension;
    EXPECT_EQ(database.mimeTypeForFile("song.harmolade", QMimeDatabase::MatchExtension).name(), songFileType);

    // By content, whatever the name: Guitar Pro 3 to 5 and 6 by their magic.
    const std::string gp5 = test::readFile(test::fixturesDir() / "guitar-pro" / "tuxguitar.gp5");
    EXPECT_EQ(database.mimeTypeForData(QByteArray::fromStdString(gp5)).name(), guitarProType);
    EXPECT_EQ(database.mimeTypeForData(QByteArray("BCFZ\x01\x02\x03\x04")).name(), guitarProType);
}

TEST_F(DocumentTypes, TabPickerAllowsEveryGuitarProType) {
    const QStringList types = guitarProContentTypes();
    EXPECT_TRUE(types.contains(guitarProType));
    // A set drops repeats, so equal sizes mean that each type is listed once.
    EXPECT_EQ(types.size(), QSet<QString>(types.begin(), types.end()).size()) << "no duplicates";
}

TEST_F(DocumentTypes, FileDialogFilters) {
    // The comparison is of the whole string, so the order of the patterns counts as well: all in
    // lower case first, then all in upper case.
    EXPECT_EQ(guitarProNameFilters(),
              QStringList{"Guitar Pro files (*.gp *.gpx *.gp5 *.gp4 *.gp3 *.GP *.GPX *.GP5 *.GP4 *.GP3)"});
    EXPECT_EQ(songFileNameFilters(), QStringList{"Harmolade songs (*.harmolade *.HARMOLADE)"});
}

TEST_F(DocumentTypes, DesktopFileOpensTabsSongsAndAudio) {
    const std::string desktop = test::readFile(kResources / "org.harmolade.Harmolade.desktop");
    // The newline on each side pins the whole line, so a longer Exec line or a key merely ending
    // in Exec does not match.
    EXPECT_NE(desktop.find("\nExec=harmolade %U\n"), std::string::npos);
    const auto line = desktop.find("\nMimeType=");
    ASSERT_NE(line, std::string::npos);
    // `line` is the position of the newline before the key, so the search for the end starts one
    // further on; from `line` itself it would find the same newline and give an empty string.
    const std::string mimeTypes = desktop.substr(line, desktop.find('\n', line + 1) - line);
    // The semicolon closes the type: "audio/mpegurl;" alone would not pass for "audio/mpeg".
    for (const std::string& type : {std::string(guitarProType), std::string(songFileType), std::string("audio/mpeg")})
        EXPECT_NE(mimeTypes.find(type + ";"), std::string::npos) << type;
}
