// The library order over generated libraries of 1,000 and 5,000 songs: every grouping with every sort,
// with no query and with a one-letter query. The list computes this on every draw; one display frame
// is 16.7 ms. Arguments: song count, grouping, sort, query (0: none, 1: "a").

#include <random>
#include <string>
#include <vector>

#include <QLocale>
#include <benchmark/benchmark.h>

#include "app/library/LibraryOrder.h"

namespace {

using namespace harmolade;

std::string word(std::mt19937& random) {
    static const std::vector<std::string> syllables = {"ka", "lo", "mi", "ra", "ten", "vel", "sor", "an",
                                                       "qui", "do", "ber", "fa", "lu", "nez", "ti", "\u00E9a"};
    std::string w;
    // The remainder is 0 to 2, which gives two to four syllables.
    const int n = 2 + static_cast<int>(random() % 3);
    for (int i = 0; i < n; ++i) w += syllables[random() % syllables.size()];
    w[0] = static_cast<char>(w[0] - ('a' - 'A'));
    return w;
}

// A library as users keep one: about one artist per five songs, some songs without artist, album or
// genre, a fifth played, a few with tricky sections, in the library's title order.
std::vector<Song> library(int count) {
    // With a fixed seed, names, dates and the choice of filled fields repeat from run to run. The
    // ids come from Uuid::random(), which doesn't draw on this generator.
    std::mt19937 random(42);
    std::vector<std::string> artists;
    // The extra one keeps the list from being empty for counts below five, where the remainder
    // taken further down would divide by zero; 1,000 songs give 201 artists.
    for (int i = 0; i < count / 5 + 1; ++i) artists.push_back(word(random) + " " + word(random));
    std::vector<std::string> genres;
    for (int i = 0; i < 24; ++i) genres.push_back(word(random));
    std::vector<Song> songs;
    songs.reserve(count);
    for (int i = 0; i < count; ++i) {
        Song s;
        s.id = Uuid::random();
        s.title = word(random) + " " + word(random);
        s.audioFileName = "original.mp3";
        // A remainder of zero leaves the field unset, so about one song in ten has no artist, one
        // in four no album and one in three no genre.
        if (random() % 10) s.artist = artists[random() % artists.size()];
        if (random() % 4) s.album = word(random);
        if (random() % 3) s.genre = genres[random() % genres.size()];
        s.addedAt = Date{static_cast<double>(random() % 100'000'000)};
        if (random() % 5 == 0) {
            s.lastPlayedAt = Date{static_cast<double>(random() % 100'000'000)};
            s.barCount = 40 + static_cast<int>(random() % 80);
            s.playedBars = std::set<std::int64_t>{};
            // Starts at bar 0 and moves on by one to four bars, so the played bars have gaps and
            // stay below barCount.
            for (int b = 0; b < *s.barCount; b += 1 + static_cast<int>(random() % 4)) s.playedBars->insert(b);
            // Drawn only for played songs: about one in fifteen of the whole library gets a tricky
            // section, and one in twenty is learned.
            if (random() % 3 == 0)
                s.trickySections = {TrickySection{Uuid::random(), 8, 11, std::nullopt, Date{1}, std::nullopt, 3, 0.8F}};
            if (random() % 4 == 0) s.learnedAt = Date{5};
        }
        songs.push_back(std::move(s));
    }
    LibraryOrder byTitle{LibraryOrder::Grouping::songs, LibraryOrder::Sort::title, {}};
    const auto sections = byTitle.sections(songs);
    std::vector<Song> ordered;
    // The sections hold pointers to songs, so the ordered copies are taken while the local vector
    // is still alive.
    for (const Song* s : sections.front().songs) ordered.push_back(*s);
    return ordered;
}

void BM_Sections(benchmark::State& state) {
    // Set before the libraries are built and sorted, so that whatever asks for the default locale
    // gets the same one on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Both libraries are built on the first call, outside the timed loop, and reused by all the
    // later runs.
    static std::vector<Song> small = library(1000);
    static std::vector<Song> large = library(5000);
    const std::vector<Song>& songs = state.range(0) == 1000 ? small : large;
    // The arguments are cast to the enums unchecked, so the ranges in allChoices must stay in step
    // with them.
    const LibraryOrder order{static_cast<LibraryOrder::Grouping>(state.range(1)),
                             static_cast<LibraryOrder::Sort>(state.range(2)),
                             state.range(3) ? QStringLiteral("a") : QString()};
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto sections = order.sections(songs);
        // Reset on each pass, so the label shows the count of one pass and not a running sum.
        shown = 0;
        for (const auto& section : sections) shown += section.songs.size();
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel((LibraryOrder::rawText(order.grouping) + " / " + LibraryOrder::rawText(order.sort) +
                    (order.query.isEmpty() ? QString() : QStringLiteral(" / \"a\"")) + " / " +
                    QString::number(shown) + " shown")
                       .toStdString());
}

// Registers 2 * 2 * 4 * 5 = 80 runs. The order inside Args must match the indexes BM_Sections
// reads, whatever the nesting of the loops.
void allChoices(benchmark::internal::Benchmark* b) {
    for (const int count : {1000, 5000})
        for (int query = 0; query < 2; ++query)
            for (int grouping = 0; grouping < 4; ++grouping)
                for (int sort = 0; sort < 5; ++sort) b->Args({count, grouping, sort, query});
}
BENCHMARK(BM_Sections)->Apply(allChoices)->Unit(benchmark::kMicrosecond);

}  // namespace
