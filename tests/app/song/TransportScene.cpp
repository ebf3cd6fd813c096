/*
 * Prepares songs and tab data for the transport's tests. addLongSong() creates a fixture song and
 * then overwrites its audio in place with long files that are generated once and shared. From
 * there a test either puts bars straight into the practice tracker with openWithBars(), or opens a
 * screen and lets loadTabWithSections() play the page's part, posting the loaded message and
 * answering the questions that follow. newScripts() reads the scripts run on the current page in
 * portions, remembering how far it has got.
 */
#include "tests/app/song/TransportScene.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace harmolade::test {

namespace fs = std::filesystem;

namespace {

constexpr double kLowRate = 8000;

const fs::path& longFiles() {
    // Function statics are set up once, in this order, so the folder exists before the files are
    // written. It lasts until the process ends, and later songs only copy from it.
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
    // A video song has no audio file name, and joining an empty name would give the song's folder
    // as the copy's target.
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

void TransportScene::loadTabWithSections(int barCount) {
    page().post(R"({"type":"loaded","title":"T","barCount":)" + std::to_string(barCount) +
                R"(,"tracks":[{"index":0,"name":"Gtr","tuning":[64,59,55,50,45,40]}]})");
    settle();
    const auto answer = [this](const QString& what, const QString& json) {
        auto& questions = page().questions;
        const auto found =
            std::find_if(questions.begin(), questions.end(), [&](const auto& q) { return q.script.contains(what); });
        if (found == questions.end()) qFatal("the page was not asked for %s", qPrintable(what));
        // Taken out of the list before it is answered, because an answer may lead the page to be
        // asked more, and a growing list could invalidate the iterator.
        auto question = std::move(*found);
        questions.erase(found);
        question.answer(json);
        settle();
    };
    QStringList bars, beats;
    for (int bar = 0; bar < barCount; ++bar) {
        bars << QStringLiteral(R"({"time":%1,"end":%2,"bar":%3})").arg(bar * 2).arg(bar * 2 + 2).arg(bar);
        beats << QString::number(bar * 2) << QString::number(bar * 2 + 1);
    }
    // The verse is listed ahead of the intro on purpose of order: the sections do not arrive
    // sorted by bar. From bar 8 on, bar 8 is a chorus, 16 a verse, 24 a chorus.
    QStringList sections{QStringLiteral(R"({"bar":2,"name":"Verse","time":4})"),
                         QStringLiteral(R"({"bar":0,"name":"Intro","time":0})")};
    for (int bar = 8; bar < barCount; bar += 8)
        sections << QStringLiteral(R"({"bar":%1,"name":"%2","time":%3})")
                        .arg(bar)
                        .arg(bar % 16 == 8 ? QStringLiteral("Chorus") : QStringLiteral("Verse"))
                        .arg(bar * 2);
    answer(QStringLiteral("barTimes"), u'[' + bars.join(u',') + u']');
    answer(QStringLiteral("beatTimes"), u'[' + beats.join(u',') + u']');
    answer(QStringLiteral("sections"), u'[' + sections.join(u',') + u']');
}

QStringList TransportScene::newScripts() {
    // Each newly opened screen may bring a page with its own list of scripts, so a count kept from
    // the previous page would skip the first ones.
    if (seenPage_ != lastPage) {
        seenPage_ = lastPage;
        seen_ = 0;
    }
    const QStringList runs = page().runs.mid(seen_);
    seen_ = page().runs.size();
    return runs;
}

}  // namespace harmolade::test
