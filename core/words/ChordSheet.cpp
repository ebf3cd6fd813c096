#include "core/words/ChordSheet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <utility>

namespace harmolade {

namespace {

using Word = SongWords::Word;
using Piece = ChordSheet::Piece;
using Line = ChordSheet::Line;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kReach = 0.05;  // how early a time counts as having reached a beat, word or line

// Ascending with NaN after every number: a strict weak order for any input, so sorting and
// bisection stay well defined even for times that came from a broken record.
bool earlier(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

bool endsWithOneOf(const std::string& text, std::string_view marks) {
    return !text.empty() && marks.find(text.back()) != std::string_view::npos;
}

// Consecutive word indices first … end − 1.
struct WordRange {
    int first = 0;
    int end = 0;

    int count() const { return end - first; }
    int last() const { return end - 1; }
};

// A bar of the chart whose range lies within the beats, with its time span.
struct Bar {
    int first = 0;  // beats first … end − 1
    int end = 0;
    double spanStart = 0;  // its first beat
    double spanEnd = 0;    // the beat after it, or the chart's end
};

// Consecutive bars (indices into Builder::bars) first … end − 1.
struct BarRun {
    int first = 0;
    int end = 0;
};

class Builder {
public:
    Builder(const ChordChart& chart, const std::vector<Word>& words) : chart_(chart), words_(words) {}

    std::vector<Line> build() {
        collectBars();
        measureBeatAndBar();
        markLastChanges();
        std::vector<WordRange> lines;
        for (const WordRange& phrase : phrases()) split(phrase, lines);
        const std::vector<bool> barHasWords = barsWithWords();
        const std::vector<BarRun> runs = wordlessRuns(barHasWords);
        const std::vector<std::vector<int>> chordBeats = chordBeatsPerLine(lines, runs, barHasWords);

        std::vector<Line> sheet;
        sheet.reserve(lines.size() + runs.size());
        for (std::size_t l = 0; l < lines.size(); ++l) sheet.push_back(wordsLine(lines[l], chordBeats[l]));
        for (const BarRun& run : runs)
            if (auto line = chordOnlyLine(run)) sheet.push_back(std::move(*line));
        orderAndMarkBlocks(sheet);
        return sheet;
    }

private:
    const ChordChart::Beat& beat(int k) const { return chart_.beats[static_cast<std::size_t>(k)]; }
    const Word& word(int i) const { return words_[static_cast<std::size_t>(i)]; }
    int beatCount() const { return static_cast<int>(chart_.beats.size()); }
    int wordCount() const { return static_cast<int>(words_.size()); }

    // Bars whose range is empty, reversed or past the beats are left out; a beat naming one of
    // them, or no bar at all, is treated as lying in a bar without words.
    void collectBars() {
        barSlot_.assign(chart_.bars.size(), -1);
        for (std::size_t b = 0; b < chart_.bars.size(); ++b) {
            const ChordChart::BarRange& range = chart_.bars[b];
            if (range.first < 0 || range.first >= range.end || range.end > beatCount()) continue;
            barSlot_[b] = static_cast<int>(bars_.size());
            const double spanEnd = range.end < beatCount() ? beat(range.end).time : chart_.end;
            bars_.push_back(Bar{range.first, range.end, beat(range.first).time, spanEnd});
        }
        for (const Bar& bar : bars_)
            if (!std::isnan(bar.spanStart)) barStarts_.push_back(bar.spanStart);
        std::sort(barStarts_.begin(), barStarts_.end());
    }

    // The median gap between beats (the upper middle one), at least 0.2 s; the most frequent bar
    // length in beats (the smallest on a tie), 4 without bars.
    void measureBeatAndBar() {
        std::vector<double> gaps;
        for (int k = 0; k + 1 < beatCount(); ++k) gaps.push_back(beat(k + 1).time - beat(k).time);
        if (gaps.empty()) gaps.push_back(0.5);
        const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
        std::nth_element(gaps.begin(), middle, gaps.end(), earlier);
        beatLength_ = *middle > 0.2 ? *middle : 0.2;

        std::map<int, int> barsOfLength;
        for (const Bar& bar : bars_) ++barsOfLength[bar.end - bar.first];
        int beatsPerBar = 4;
        int mostBars = 0;
        for (const auto& [length, count] : barsOfLength) {
            if (count > mostBars) {
                beatsPerBar = length;
                mostBars = count;
            }
        }
        barLength_ = static_cast<double>(std::max(beatsPerBar, 1)) * beatLength_;
    }

    // For each beat, the last beat at or before it on which a chord began (0 when none).
    void markLastChanges() {
        lastChange_.resize(chart_.beats.size());
        int last = 0;
        for (int k = 0; k < beatCount(); ++k) {
            if (beat(k).changes) last = k;
            lastChange_[static_cast<std::size_t>(k)] = last;
        }
    }

    // A word opens a phrase after a long gap, or when it starts a transcription result after a
    // short pause or a sentence end.
    std::vector<WordRange> phrases() const {
        std::vector<WordRange> list;
        if (words_.empty()) return list;
        const double longGap = std::max(0.7, 1.25 * beatLength_);
        list.push_back(WordRange{0, 1});
        for (int i = 1; i < wordCount(); ++i) {
            const Word& previous = word(i - 1);
            const double gap = word(i).start - previous.end;
            const bool opens = gap >= longGap || (word(i).phraseStart && (gap >= 0.25 || endsWithOneOf(previous.text, ".!?")));
            if (opens)
                list.push_back(WordRange{i, i + 1});
            else
                list.back().end = i + 1;
        }
        return list;
    }

    // Splits a phrase longer than two bars into lines, depth first so the lines come out in order.
    // A stack rather than recursion: a phrase of many words must not exhaust the call stack.
    void split(WordRange phrase, std::vector<WordRange>& lines) const {
        std::vector<WordRange> pending{phrase};
        while (!pending.empty()) {
            const WordRange part = pending.back();
            pending.pop_back();
            const std::optional<int> at = splitPoint(part);
            if (!at) {
                lines.push_back(part);
                continue;
            }
            pending.push_back(WordRange{part.first + *at, part.end});
            pending.push_back(WordRange{part.first, part.first + *at});
        }
    }

    // Where to split a part (a position 1 … count − 1), or none when it stays whole.
    std::optional<int> splitPoint(WordRange part) const {
        const int c = part.count();
        const double s = word(part.first).start;
        const double duration = word(part.last()).end - s;
        if (c == 1 || duration <= 2 * barLength_ + 0.5 * beatLength_) return std::nullopt;
        // From four words on, each side keeps at least two.
        const int firstCandidate = c >= 4 ? 2 : 1;
        const int lastCandidate = c >= 4 ? c - 2 : c - 1;
        int best = firstCandidate;
        double bestScore = 0;
        for (int k = firstCandidate; k <= lastCandidate; ++k) {
            const double m = word(part.first + k).start;
            const Word& before = word(part.first + k - 1);
            const double centrality = 0.5 * (1 - std::fabs(2 * (m - s) - duration) / duration);
            const double barAlignment = 1 - std::min(1.0, distanceToBarStart(m) / beatLength_);
            const double pause = std::min(2.0, 3 * std::max(0.0, m - before.end) / beatLength_);
            const double punctuation = endsWithOneOf(before.text, ",.;!?") ? 2 : 0;
            const double score = centrality + barAlignment + pause + punctuation;
            if (k == firstCandidate || score > bestScore) {
                best = k;
                bestScore = score;
            }
        }
        return best;
    }

    // The distance to the nearest bar start; one beat length without bars.
    double distanceToBarStart(double time) const {
        if (barStarts_.empty()) return beatLength_;
        const auto after = std::lower_bound(barStarts_.begin(), barStarts_.end(), time);
        double nearest = kInfinity;
        if (after != barStarts_.end()) nearest = std::fabs(*after - time);
        if (after != barStarts_.begin()) nearest = std::min(nearest, std::fabs(time - *(after - 1)));
        return nearest;
    }

    // A bar has words when a word starts before its end and ends after its start (0.05 s inside).
    std::vector<bool> barsWithWords() const {
        // Words are sorted by start, so those starting early enough are a prefix; the latest end
        // of each prefix answers the second half.
        std::vector<double> latestEnd(words_.size() + 1, -kInfinity);
        for (std::size_t i = 0; i < words_.size(); ++i)
            latestEnd[i + 1] = words_[i].end > latestEnd[i] ? words_[i].end : latestEnd[i];
        std::vector<bool> hasWords(bars_.size(), false);
        for (std::size_t b = 0; b < bars_.size(); ++b) {
            const double before = bars_[b].spanEnd - kReach;
            const auto prefix = std::partition_point(words_.begin(), words_.end(),
                                                     [&](const Word& w) { return w.start < before; });
            hasWords[b] = latestEnd[static_cast<std::size_t>(prefix - words_.begin())] > bars_[b].spanStart + kReach;
        }
        return hasWords;
    }

    std::vector<BarRun> wordlessRuns(const std::vector<bool>& barHasWords) const {
        std::vector<BarRun> runs;
        for (int b = 0; b < static_cast<int>(bars_.size()); ++b) {
            if (barHasWords[static_cast<std::size_t>(b)]) continue;
            if (!runs.empty() && runs.back().end == b)
                runs.back().end = b + 1;
            else
                runs.push_back(BarRun{b, b + 1});
        }
        return runs;
    }

    bool inBarWithWords(const ChordChart::Beat& b, const std::vector<bool>& barHasWords) const {
        if (b.bar < 0 || static_cast<std::size_t>(b.bar) >= barSlot_.size()) return false;
        const int slot = barSlot_[static_cast<std::size_t>(b.bar)];
        return slot >= 0 && barHasWords[static_cast<std::size_t>(slot)];
    }

    // Each chord change in a bar with words goes to the line it falls in, reaching half a beat
    // before the line's first word, or, when it comes after an instrumental break that follows
    // that line, to the next line, which it leads into.
    std::vector<std::vector<int>> chordBeatsPerLine(const std::vector<WordRange>& lines, const std::vector<BarRun>& runs,
                                                    const std::vector<bool>& barHasWords) const {
        std::vector<std::vector<int>> chordBeats(lines.size());
        if (lines.empty()) return chordBeats;
        std::vector<double> reachStart;
        reachStart.reserve(lines.size());
        for (const WordRange& line : lines) reachStart.push_back(word(line.first).start - 0.5 * beatLength_);
        for (int k = 0; k < beatCount(); ++k) {
            const ChordChart::Beat& b = beat(k);
            if (!b.changes || !inBarWithWords(b, barHasWords)) continue;
            const auto reached =
                std::partition_point(reachStart.begin(), reachStart.end(), [&](double s) { return s <= b.time; });
            std::size_t l = reached == reachStart.begin() ? 0 : static_cast<std::size_t>(reached - reachStart.begin()) - 1;
            if (l + 1 < lines.size()) {
                const double reachEnd = word(lines[l].last()).end;
                const bool afterBreak = std::any_of(runs.begin(), runs.end(), [&](const BarRun& run) {
                    return bar(run.first).spanStart >= reachEnd - kReach && b.time + kReach >= bar(run.end - 1).spanEnd;
                });
                if (afterBreak) ++l;
            }
            chordBeats[l].push_back(k);
        }
        return chordBeats;
    }

    const Bar& bar(int slot) const { return bars_[static_cast<std::size_t>(slot)]; }

    Piece chordPiece(int k) const {
        return Piece{"", std::nullopt, beat(k).chord, k, false, beat(k).time};
    }

    // The chord that carries over onto beat k: its chord, shown from the beat it began on.
    Piece carriedPiece(int k) const {
        return Piece{"", std::nullopt, beat(k).chord, lastChange_[static_cast<std::size_t>(k)], true, beat(k).time};
    }

    Line wordsLine(WordRange range, const std::vector<int>& chordBeats) const {
        std::vector<Piece> pieces;
        pieces.reserve(static_cast<std::size_t>(range.count()) + chordBeats.size());
        for (int i = range.first; i < range.end; ++i)
            pieces.push_back(Piece{word(i).text, i, std::nullopt, std::nullopt, false, word(i).start});

        const double half = 0.5 * beatLength_;
        for (int k : chordBeats) {
            const double t = beat(k).time;
            // The word nearest in start among those the change falls on (the earliest on a tie).
            Piece* nearest = nullptr;
            double nearestDistance = 0;
            for (Piece& piece : pieces) {
                if (!piece.word) continue;
                const Word& w = word(*piece.word);
                if (!(t >= w.start - half && t < std::max(w.end, w.start + half))) continue;
                const double distance = std::fabs(piece.time - t);
                if (!nearest || distance < nearestDistance) {
                    nearest = &piece;
                    nearestDistance = distance;
                }
            }
            if (nearest && !nearest->chord) {
                nearest->chord = beat(k).chord;
                nearest->beat = k;
                continue;
            }
            // Its own chord slot, right after the last piece at or before it.
            auto at = pieces.end();
            while (at != pieces.begin() && !((at - 1)->time <= t)) --at;
            pieces.insert(at, chordPiece(k));
        }

        // A line that begins inside a held chord shows that chord on its first word.
        Piece& first = pieces.front();
        if (first.word && !first.chord) {
            const std::optional<int> sounding = ChordChart::beatIndex(chart_.beats, first.time);
            if (sounding && beat(*sounding).chord.root) {
                const Piece carried = carriedPiece(*sounding);
                first.chord = carried.chord;
                first.beat = carried.beat;
                first.continuing = true;
            }
        }

        Line line;
        line.kind = Line::Kind::words;
        line.start = pieces.front().time;
        for (const Piece& piece : pieces)
            if (piece.time < line.start) line.start = piece.time;
        line.end = word(range.last()).end;
        line.pieces = std::move(pieces);
        return line;
    }

    bool holdsChord(const Bar& b) const {
        for (int k = b.first; k < b.end; ++k)
            if (beat(k).chord.root) return true;
        return false;
    }

    // A run of bars without words, trimmed to the bars that hold a chord; none when no bar does.
    std::optional<Line> chordOnlyLine(BarRun run) const {
        while (run.first < run.end && !holdsChord(bar(run.first))) ++run.first;
        while (run.end > run.first && !holdsChord(bar(run.end - 1))) --run.end;
        if (run.first == run.end) return std::nullopt;

        Line line;
        for (int slot = run.first; slot < run.end; ++slot) {
            const Bar& b = bar(slot);
            std::vector<Piece> pieces;
            if (!beat(b.first).changes) pieces.push_back(carriedPiece(b.first));
            for (int k = b.first; k < b.end; ++k)
                if (beat(k).changes) pieces.push_back(chordPiece(k));
            line.bars.push_back(std::move(pieces));
        }
        line.start = bar(run.first).spanStart;
        line.end = bar(run.end - 1).spanEnd;
        line.startsBlock = true;
        const double firstWord = words_.empty() ? kInfinity : words_.front().start + kReach;
        const double lastWord = words_.empty() ? -kInfinity : words_.back().end - kReach;
        if (line.end <= firstWord)
            line.kind = Line::Kind::intro;
        else if (line.start >= lastWord)
            line.kind = Line::Kind::outro;
        else
            line.kind = Line::Kind::instrumental;
        return line;
    }

    // Lines in time order (a words line first on an equal start); a words line begins a block
    // after a chord-only line or a gap of most of a bar. The first line never does.
    void orderAndMarkBlocks(std::vector<Line>& lines) const {
        std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return earlier(a.start, b.start); });
        for (std::size_t k = 1; k < lines.size(); ++k) {
            Line& line = lines[k];
            if (line.kind != Line::Kind::words) continue;
            const Line& before = lines[k - 1];
            line.startsBlock = before.kind != Line::Kind::words || line.start - before.end >= 0.9 * barLength_;
        }
        if (!lines.empty()) lines.front().startsBlock = false;
    }

    const ChordChart& chart_;
    const std::vector<Word>& words_;
    std::vector<Bar> bars_;
    std::vector<int> barSlot_;       // chart bar index → index in bars_, −1 when left out
    std::vector<double> barStarts_;  // sorted, for the distance to the nearest bar start
    std::vector<int> lastChange_;
    double beatLength_ = 0.5;
    double barLength_ = 2.0;
};

}  // namespace

ChordSheet::ChordSheet(const ChordChart& chart, std::vector<SongWords::Word> input) {
    std::erase_if(input, [](const Word& w) { return w.text.empty(); });
    std::stable_sort(input.begin(), input.end(), [](const Word& a, const Word& b) { return earlier(a.start, b.start); });
    words = std::move(input);
    lines = Builder(chart, words).build();
}

std::optional<int> ChordSheet::line(double time) const {
    const double reached = time + kReach;
    const auto after =
        std::partition_point(lines.begin(), lines.end(), [&](const Line& l) { return l.start <= reached; });
    if (after == lines.begin()) return std::nullopt;
    return static_cast<int>(after - lines.begin()) - 1;
}

std::optional<int> ChordSheet::word(double time) const {
    const double reached = time + kReach;
    const auto after =
        std::partition_point(words.begin(), words.end(), [&](const Word& w) { return w.start <= reached; });
    if (after == words.begin()) return std::nullopt;
    const Word& current = *(after - 1);
    const double nextStart = after == words.end() ? kInfinity : after->start;
    if (!(time < std::min(current.end + 1.0, nextStart))) return std::nullopt;
    return static_cast<int>(after - words.begin()) - 1;
}

}  // namespace harmolade
