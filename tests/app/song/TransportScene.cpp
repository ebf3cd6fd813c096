#include "tests/app/song/TransportScene.h"

#include <filesystem>

#include "tests/support/TestEnvironment.h"

namespace harmolade::test {

namespace fs = std::filesystem;

namespace {

constexpr double kLowRate = 8000;

const fs::path& longFiles() {
    static const TemporaryFolder folder;
    static const bool made = [] {
        writeWav(folder / "original.wav", TransportScene::kLongSeconds, kLowRate);
        writeSineStem(folder / "stem.caf", TransportScene::kLongSeconds, kLowRate);
        return true;
    }();
    (void)made;
    return folder.path();
}

}  // namespace

Song TransportScene::addLongSong(const std::function<void(Song&)>& adjust, const std::vector<std::string>& stems) {
    const Song song = addSong(adjust, stems);
    const fs::path songFolder = folderOf(song);
    if (!song.audioFileName.empty())
        fs::copy_file(longFiles() / "original.wav", songFolder / song.audioFileName, fs::copy_options::overwrite_existing);
    if (fs::exists(songFolder / "stems"))
        for (const auto& entry : fs::directory_iterator(songFolder / "stems"))
            fs::copy_file(longFiles() / "stem.caf", entry.path(), fs::copy_options::overwrite_existing);
    return song;
}

std::unique_ptr<SongScreen> TransportScene::openWithBars(const Song& song, std::vector<PlayedBar> bars) {
    auto screen = open(song.id);
    screen->practice().bars = std::move(bars);
    return screen;
}

std::vector<PlayedBar> TransportScene::repeatedBars() {
    std::vector<PlayedBar> bars;
    double start = 0;
    for (const int bar : {0, 1, 2, 3, 4, 5, 4, 5, 6, 7}) {
        bars.push_back(PlayedBar{start, start + 2, bar});
        start += 2;
    }
    return bars;
}

QStringList TransportScene::newScripts() {
    if (seenPage_ != lastPage) {
        seenPage_ = lastPage;
        seen_ = 0;
    }
    const QStringList runs = page().runs.mid(seen_);
    seen_ = page().runs.size();
    return runs;
}

}  // namespace harmolade::test
