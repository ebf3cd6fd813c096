/*
 * Composes test music in code and renders it to audio stems whose note times are known exactly.
 * Each part goes from a note list to a MIDI file, through fluidsynth to WAV, and into a CAF stem
 * with silence in front. Finished folders are reused by later runs, and a locked map per function
 * keeps the results within a process. A song's onsets and beats are in tab time, without lead or
 * stretch, whereas the guitar line's note times include its lead.
 */
#include "tests/support/RenderedSong.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "core/audio/StemFile.h"
#include "tests/support/RunProgram.h"

namespace harmolade::test {

namespace {

constexpr const char* timSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// At 0.5 s per beat a tick lasts about 1.04 ms.
constexpr int ticksPerBeat = 480;
constexpr int beatsPerBar = 4;
constexpr int bars = 40;
constexpr double tabSecondsPerBeat = 0.5;  // 120 beats per minute
constexpr double sampleRate = 44100;
// Bump when the song changes, so that older renderings are not reused.
constexpr const char* songVersion = "1";

// The tab's onset comes from `tick` alone, while the MIDI note starts at `tick` + `strum`.
struct Note {
    int tick;  // where the tab has it
    int length;  // ticks
    int key;
    int velocity;
    int strum = 0;  // ticks after `tick` that it sounds
};

// `stem` names the audio file and `tabPart` keys the onsets; they differ for the piano, whose tab
// part is "keys".
struct Part {
    const char* stem;
    const char* tabPart;
    int channel;
    int program;  // General MIDI, zero-based; ignored for drums
    std::vector<Note> notes;
};

// C, A minor, F, G, one chord per bar.
constexpr int bassRoots[] = {36, 33, 29, 31};
const std::vector<int> guitarChords[] = {{48, 52, 55, 60}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 47, 50, 55}};
const std::vector<int> pianoChords[] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};

// Bars count from zero here, as they do in songParts().
bool rests(int bar, std::initializer_list<int> restBars) {
    return std::find(restBars.begin(), restBars.end(), bar) != restBars.end();
}

// Both arguments count from zero: at(1, 2.5) is (4 + 2.5) * 480 = tick 3120.
int at(int bar, double beat) { return static_cast<int>(std::lround((bar * beatsPerBar + beat) * ticksPerBeat)); }

// Each part rests in bars of its own, so the stems fall silent at different places. Drum notes are
// pushed by kind of hit and not by time, which is why midiFile() and makeSong() sort.
std::vector<Part> songParts() {
    Part drums{"drums", "drums", 9, 0, {}};
    Part bass{"bass", "bass", 0, 33, {}};     // electric bass (finger)
    Part guitar{"guitar", "guitar", 1, 25, {}};  // steel-string acoustic guitar
    Part piano{"piano", "keys", 2, 0, {}};    // acoustic grand piano
    for (int bar = 0; bar < bars; ++bar) {
        const int chord = bar % 4;
        if (!rests(bar, {12, 25})) {
            for (int eighth = 0; eighth < 8; ++eighth) drums.notes.push_back({at(bar, eighth * 0.5), 60, 42, 70});
            for (const double beat : {0.0, 2.0, 2.5}) drums.notes.push_back({at(bar, beat), 60, 36, 110});
            for (const double beat : {1.0, 3.0}) drums.notes.push_back({at(bar, beat), 60, 38, 105});
        }
        if (!rests(bar, {6, 18, 30, 31})) {
            // The note on beat 3.5 is a fifth (7 semitones) above the root, 43 over 36 in a C bar.
            // 3.5 is exact in binary, so comparing with == holds.
            for (const double beat : {0.0, 1.5, 2.0, 3.0, 3.5})
                bass.notes.push_back({at(bar, beat), 200, bassRoots[chord] + (beat == 3.5 ? 7 : 0), 105});
        }
        // All strings of a strum share one `tick`, so a chord ends up as a single onset in the tab
        // although its strings sound at 0, 8, 16 and 24 ticks after it.
        if (!rests(bar, {0, 1, 14, 26, 27})) {
            for (const double beat : {0.0, 1.0, 1.5, 2.75, 3.5})
                for (std::size_t k = 0; k < guitarChords[chord].size(); ++k)
                    // A quick strum: the strings 8 ticks (8 ms) apart.
                    guitar.notes.push_back({at(bar, beat), 190, guitarChords[chord][k], 100, static_cast<int>(k) * 8});
        }
        if (!rests(bar, {9, 10, 28, 35})) {
            for (const double beat : {0.0, 2.0})
                for (const int key : pianoChords[chord]) piano.notes.push_back({at(bar, beat), 860, key, 90});
        }
    }
    return {drums, bass, guitar, piano};
}

// Appends a MIDI variable-length number: seven bits per byte, highest first, with the top bit set
// on all but the last. 480 becomes 0x83 0x60, and 0 still gives one byte.
void variableLength(std::string& out, std::uint32_t value) {
    std::string bytes(1, static_cast<char>(value & 0x7F));
    while (value >>= 7) bytes.insert(bytes.begin(), static_cast<char>((value & 0x7F) | 0x80));
    out += bytes;
}

// A format-0 MIDI file of one part.
std::string midiFile(const Part& part, double stretch) {
    struct Event {
        int tick;
        int order;  // note-offs before note-ons at the same tick
        std::string bytes;
    };
    std::vector<Event> events;
    const auto status = [&](int kind) { return static_cast<char>(kind | part.channel); };
    for (const Note& n : part.notes) {
        const int on = n.tick + n.strum;
        events.push_back({on, 1, {status(0x90), static_cast<char>(n.key), static_cast<char>(n.velocity)}});
        // Ordered before a note-on at the same tick, so that ending a note cannot cut off the same
        // key struck again at that moment.
        events.push_back({on + n.length, 0, {status(0x80), static_cast<char>(n.key), 0}});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });

    std::string track;
    // Stretch changes the tempo and leaves the ticks alone: 1.0 gives 500000 microseconds per beat
    // (bytes 07 A1 20), 1.1 gives 550000, which is slower.
    const auto microsPerBeat = static_cast<std::uint32_t>(std::lround(tabSecondsPerBeat * stretch * 1e6));
    // The length is passed because the literal begins with a zero byte, the event's delta time,
    // which would otherwise end the string at once.
    track += std::string("\x00\xFF\x51\x03", 4);
    track += {static_cast<char>(microsPerBeat >> 16), static_cast<char>((microsPerBeat >> 8) & 0xFF),
              static_cast<char>(microsPerBeat & 0xFF)};
    // Channel 9 is General MIDI's percussion channel, so the drums need no program change.
    if (part.channel != 9) track += {'\x00', status(0xC0), static_cast<char>(part.program)};
    // Events store the distance from the one before. That relies on the sort above: a negative
    // distance would turn into a huge unsigned one.
    int now = 0;
    for (const Event& e : events) {
        variableLength(track, static_cast<std::uint32_t>(e.tick - now));
        track += e.bytes;
        now = e.tick;
    }
    // The last bar's tail rings out for another beat before the track ends.
    variableLength(track, static_cast<std::uint32_t>(std::max(0, at(bars, 1) - now)));
    // The end falls on tick 77280, beat 161, or 80.5 s unstretched. The shorter guitar line is
    // padded to the same point.
    track += std::string("\xFF\x2F\x00", 3);

    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                           static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
    };
    // The six header bytes are format 0, one track and the ticks per beat, high byte first (480 is
    // 01 E0).
    std::string file = "MThd" + be32(6) + std::string("\x00\x00\x00\x01", 4);
    file += {static_cast<char>(ticksPerBeat >> 8), static_cast<char>(ticksPerBeat & 0xFF)};
    return file + "MTrk" + be32(static_cast<std::uint32_t>(track.size())) + track;
}

// Copies a rendered file into a float CAF stem after `lead` seconds of silence.
void writeStem(const std::filesystem::path& rendered, const std::filesystem::path& stem, double lead) {
    auto in = StemFileReader::open(rendered);
    if (!in) throw std::runtime_error(in.error().message);
    const int channels = in->format().channels;
    // Nothing is resampled here, so the rendered file has to be at `sampleRate` already;
    // renderInto() asks fluidsynth for 44100.
    auto out = StemFileWriter::create(stem, StemFormat{sampleRate, channels});
    if (!out) throw std::runtime_error(out.error().message);
    // Zeroed once and used as the silence first. The lead must be written before the reading loop,
    // which overwrites the block.
    std::vector<float> block(static_cast<std::size_t>(8192 * channels), 0.0F);
    // A lead of 1 s is 44100 frames: five blocks of 8192 and a last one of 3140.
    for (auto silent = static_cast<std::int64_t>(std::llround(lead * sampleRate)); silent > 0; silent -= 8192) {
        const auto frames = std::min<std::int64_t>(silent, 8192);
        if (!out->appendInterleaved(std::span(block).first(static_cast<std::size_t>(frames * channels))))
            throw std::runtime_error("cannot write a stem");
    }
    while (true) {
        const auto got = in->readInterleaved(block.data(), 8192);
        if (!got) throw std::runtime_error(got.error().message);
        if (*got == 0) break;
        if (!out->appendInterleaved(std::span(block).first(static_cast<std::size_t>(*got * channels))))
            throw std::runtime_error("cannot write a stem");
    }
    if (!out->finish()) throw std::runtime_error("cannot finish a stem");
}

// Both options are part of the name, so each combination gets its own folder.
std::filesystem::path renderingFolder(const RenderedSongOptions& options) {
    std::ostringstream name;
    name << "rendered-song-v" << songVersion << "-lead" << options.lead << "-stretch" << options.stretch;
    return std::filesystem::path(HARMOLADE_BINARY_DIR) / "test-audio" / name.str();
}

// Renders every part into `folder` unless an earlier run did. Parallel test processes may race:
// each renders into its own folder and the first to rename it into place wins.
void renderInto(const std::filesystem::path& folder, const std::vector<Part>& parts, const RenderedSongOptions& options,
                const std::filesystem::path& soundFont = timSoundFont) {
    // Existence alone marks a rendering as complete, which holds because the folder appears by a
    // rename after its last stem is written.
    if (std::filesystem::exists(folder)) return;
    // Placed beside the target, so that the rename stays within one file system; the process id
    // keeps parallel runs apart.
    const auto scratch = folder.parent_path() / (folder.filename().string() + ".tmp-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    for (const Part& part : parts) {
        const auto midi = scratch / (std::string(part.stem) + ".mid");
        const auto wav = scratch / (std::string(part.stem) + ".wav");
        std::ofstream(midi, std::ios::binary) << midiFile(part, options.stretch);
        // Reverb and chorus are off (-R 0, -C 0), and the rate has to match `sampleRate`, which
        // writeStem() puts on the stem.
        runProgram({"fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", "44100", "-T", "wav", "-F",
                    wav.string(), soundFont.string(), midi.string()});
        writeStem(wav, scratch / (std::string(part.stem) + ".caf"), options.lead);
        std::filesystem::remove(wav);
        std::filesystem::remove(midi);
    }
    std::error_code ec;
    // Renaming onto a folder that already has files fails, so the loser drops its copy and its
    // caller uses the winner's.
    std::filesystem::rename(scratch, folder, ec);
    if (ec) std::filesystem::remove_all(scratch, ec);  // another process was first
}

RenderedSong makeSong(const RenderedSongOptions& options) {
    const std::vector<Part> parts = songParts();
    const auto folder = renderingFolder(options);
    renderInto(folder, parts, options);

    RenderedSong song;
    song.options = options;
    for (const Part& part : parts) {
        song.stems[part.stem] = folder / (std::string(part.stem) + ".caf");
        std::vector<double>& times = song.onsets[part.tabPart];
        // Tab time in seconds: tick 720 is 720 * 0.5 / 480 = 0.75.
        for (const Note& n : part.notes) times.push_back(n.tick * tabSecondsPerBeat / ticksPerBeat);
        std::sort(times.begin(), times.end());
        // Notes struck together give the very same double, so exact comparison is enough to merge
        // a chord into one onset.
        times.erase(std::unique(times.begin(), times.end()), times.end());
    }
    // 160 beats, from 0 to 79.5 s.
    for (int beat = 0; beat < bars * beatsPerBar; ++beat) song.beats.push_back(beat * tabSecondsPerBeat);
    return song;
}

// A melody of single notes in varied rhythms (sixteenths to dotted quarters, never closer than 0.125 s)
// over the A minor pentatonic scale from E3 to E5, each note held for nine tenths of its length.
Part guitarLine() {
    Part line{"guitar-line", "guitar", 1, 25, {}};  // steel-string acoustic guitar
    // Lengths in beats; the shortest, 0.25, is the 0.125 s named above.
    const std::vector<std::vector<double>> cells = {{0.5, 0.5}, {1.0}, {0.75, 0.25}, {0.25, 0.25, 0.5},
                                                    {1.5, 0.5}, {0.5, 1.0, 0.5}, {0.25, 0.75}};
    const int scale[] = {52, 55, 57, 60, 62, 64, 67, 69, 72, 74, 76};
    const int steps[] = {1, 2, -1, 3, -2, 1, 1, -3, 2, -1, 4, -2, -1, 0, 2, -3};
    double beat = 0;
    int degree = 4;
    std::size_t n = 0;
    for (int cell = 0; beat < 16 * beatsPerBar; ++cell) {
        // Stepping by 5 through seven cells visits each once before repeating, in the order 0, 5,
        // 3, 1, 6, 4, 2. A round lasts 9 beats, so the line ends exactly on beat 64, after seven
        // rounds and one more cell.
        for (const double length : cells[static_cast<std::size_t>(cell * 5) % cells.size()]) {
            // The step is taken before the note, so the line opens on scale[5], key 64. Clamping
            // keeps the degree inside the scale; where it bites, a key may repeat.
            degree = std::clamp(degree + steps[n % std::size(steps)], 0, static_cast<int>(std::size(scale)) - 1);
            const int tick = static_cast<int>(std::lround(beat * ticksPerBeat));
            // Velocities vary between 100 and 114, within MIDI's limit of 127.
            line.notes.push_back({tick, static_cast<int>(length * ticksPerBeat * 0.9), scale[degree],
                                  100 + static_cast<int>((n * 7) % 15)});
            beat += length;
            ++n;
        }
    }
    return line;
}

}  // namespace

std::filesystem::path defaultSoundFont() { return timSoundFont; }

// The lock is held while rendering, so other threads wait for the result instead of rendering
// again. References stay valid because a std::map does not move its elements. When something
// throws, nothing is stored and the next call tries again.
const RenderedLine& renderedGuitarLine(const std::filesystem::path& soundFont) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, RenderedLine> lines;
    const std::lock_guard lock(mutex);
    auto it = lines.find(soundFont);
    if (it != lines.end()) return it->second;
    if (!std::filesystem::exists(soundFont)) throw std::runtime_error("no sound font " + soundFont.string());
    const Part part = guitarLine();
    const RenderedSongOptions options{.lead = 1.0, .stretch = 1.0};
    const auto folder = std::filesystem::path(HARMOLADE_BINARY_DIR) / "test-audio" /
                        ("guitar-line-v1-" + soundFont.stem().string());
    renderInto(folder, {part}, options, soundFont);
    // The file name has to match the part's `stem`, from which renderInto() names it.
    RenderedLine line{folder / "guitar-line.caf", {}};
    // These are times in the audio itself, lead included: the first note is at 1.0 s, the second
    // (tick 240) at 1.25 s.
    for (const Note& note : part.notes) line.notes.push_back(options.lead + note.tick * tabSecondsPerBeat / ticksPerBeat);
    return lines.emplace(soundFont, std::move(line)).first->second;
}

namespace {

// Needs the sound font and an executable fluidsynth in a PATH folder. An unset PATH gives false,
// and empty entries are skipped.
bool canRender(const std::filesystem::path& soundFont) {
    if (!std::filesystem::exists(soundFont)) return false;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((std::filesystem::path(folder) / "fluidsynth").c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

bool canRenderSongs() { return canRender(timSoundFont); }
bool canRenderWith(const std::filesystem::path& soundFont) { return canRender(soundFont); }

// Ask canRenderSongs() first, since a failed rendering throws. As with the guitar line, the lock
// covers the rendering and the reference stays valid.
const RenderedSong& renderedSong(const RenderedSongOptions& options) {
    static std::mutex mutex;
    static std::map<std::pair<double, double>, RenderedSong> songs;
    const std::lock_guard lock(mutex);
    const auto key = std::pair(options.lead, options.stretch);
    auto it = songs.find(key);
    if (it == songs.end()) it = songs.emplace(key, makeSong(options)).first;
    return it->second;
}

}  // namespace harmolade::test
