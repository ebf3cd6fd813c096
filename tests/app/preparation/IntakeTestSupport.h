/*
 * Opens a library as soon as the fixture is built, but creates the importer only on the first
 * importer() call, so a test can arrange settings, clock and catalogue before it. Files to import
 * are written to a folder of their own, and waitForImports() polls the importer until it is idle.
 */
#pragma once
// What the intake tests share: an importer on a library in a temporary folder, with settings, a
// manual clock, recording analytics and a recording catalogue.

#include <chrono>
#include <filesystem>
#include <string>

#include <QUrl>

#include "app/preparation/SongImporter.h"
#include "app/shell/Settings.h"
#include "shared/AppPaths.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/alignment/AwaitFuture.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/app/shell/SongFileMaker.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

class IntakeFixture : public LibraryFixture {
public:
    IntakeFixture() { openLibrary(); }

    SongLibrary& library() { return *openedLibrary; }

    SongImporter& importer() {
        // Later calls return the same importer, so waitForImports() watches the one the test
        // handed its files to.
        if (!importer_) importer_ = std::make_unique<SongImporter>(library(), settings, clock, recorded.analytics, &catalog);
        return *importer_;
    }

    std::filesystem::path file(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = files_ / name;
        writeFile(path, bytes);
        return path;
    }
    std::filesystem::path songFile(const std::string& name, const SongFileParts& parts) const {
        const std::filesystem::path path = files_ / name;
        writeSongFile(path, parts);
        return path;
    }
    static QUrl url(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

    // Lets every installation handed over so far end.
    bool waitForImports() {
        // False when the importer is still busy after 20 seconds, so callers have to check the
        // result.
        return waitUntil([&] { return !importer().isBusy(); }, std::chrono::seconds(20));
    }

    static std::filesystem::path arrivingTabs() { return *paths::privateTemporaryFolder() / "arriving-tabs"; }

private:
    TemporaryFolder files_;

public:
    TemporaryFolder settingsFolder;
    Settings settings{QString::fromStdString((settingsFolder.path() / "settings.conf").string())};
    ManualScheduler clock;
    // Built from settings, so it has to stay declared after them.
    RecordingAnalytics recorded{settings};

private:
    // Declared last so that it is destroyed first, while the settings, clock and analytics it was
    // given still exist.
    std::unique_ptr<SongImporter> importer_;
};

}  // namespace harmolade::test
