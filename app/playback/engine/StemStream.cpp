/*
 * Moves one file's frames from disk to the render thread through a ring of slots. request() posts
 * a program under the mutex, pump() reads it into slots and publishes them through written_, and
 * read() copies them out and frees them through taken_. Positions come in pairs: a play index that
 * keeps rising through loops, and a file frame that jumps back. Producer and consumer each hold
 * their own pair, and the consumer checks slots against its own. request() comes before
 * beginSegment(), which needs the cued count it returns.
 */
#include "app/playback/engine/StemStream.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace harmolade::audio {

// reader_ is declared before the members that ask it for its format, so it is already built when
// they do. The buffers get their full size here, so neither pump() nor read() has to grow them.
StemStream::StemStream(StemFileReader reader, std::filesystem::path temporaryFile)
    : reader_(std::move(reader)),
      temporaryFile_(std::move(temporaryFile)),
      frames_(reader_.frameCount()),
      sampleRate_(reader_.format().sampleRate),
      channels_(std::max(1, reader_.format().channels)),
      slots_(std::make_unique<Slot[]>(kSlotCount)),
      cueLeft_(static_cast<std::size_t>(kCueFrames)),
      cueRight_(static_cast<std::size_t>(kCueFrames)),
      interleaved_(static_cast<std::size_t>(kSlotFrames * channels_)) {}

StemStream::~StemStream() {
    if (!temporaryFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporaryFile_, ignored);
    }
}

// The loan is cut to the first pass: with the cue full at 24576 frames, a program [1000, 5000)
// borrows 4000. A cue that is being moved elsewhere lends nothing.
std::int64_t StemStream::request(std::uint32_t generation, const Program& program) {
    std::lock_guard lock(requestMutex_);
    std::int64_t cued = 0;
    if (cueStart_ >= 0 && cueStart_ == program.start && cueStart_ == cueWanted_) {
        cued = std::clamp<std::int64_t>(program.end - program.start, 0, cueFrames_);
        // Counts a loan that returnCue() must give back. An empty one is left out, since
        // beginSegment() would not hold it and the two counts would never meet again.
        if (cued > 0) ++cueLent_;
    }
    pending_ = Request{generation, program, cued};
    return cued;
}

void StemStream::cue(std::int64_t start) {
    std::lock_guard lock(requestMutex_);
    cueWanted_ = start < 0 || start >= frames_ ? -1 : start;
}

std::int64_t StemStream::cuedFrom() {
    std::lock_guard lock(requestMutex_);
    return cueStart_ == cueWanted_ ? cueStart_ : -1;
}

// ---- producer ----

// Producer side: reads the cue when it is wanted elsewhere and no loan of it is out; the ring's reader
// then goes back to where it was.
void StemStream::fillCue() {
    std::int64_t start = -1;
    {
        std::lock_guard lock(requestMutex_);
        // The acquire pairs with the release in returnCue(), so the render thread's last copy from
        // the cue is finished before its frames are overwritten. While a loan is out this gives
        // up, and a later pump() tries again.
        if (cueWanted_ < 0 || cueWanted_ == cueStart_ || cueReturned_.load(std::memory_order_acquire) != cueLent_) return;
        start = cueWanted_;
        cueStart_ = -1;  // not lent while being read
    }
    std::int64_t filled = 0;
    // The cue shares the reader with the ring, so the known position is lost and pump() has to
    // seek before its next slot.
    seekedTo_ = -1;
    if (reader_.seek(start).ok()) {
        while (filled < kCueFrames) {
            const std::int64_t want = std::min<std::int64_t>(kSlotFrames, kCueFrames - filled);
            const auto got = reader_.readInterleaved(interleaved_.data(), want);
            if (!got.ok() || *got <= 0) break;
            for (std::int64_t i = 0; i < *got; ++i) {
                const float* frame = interleaved_.data() + i * channels_;
                cueLeft_[static_cast<std::size_t>(filled + i)] = frame[0];
                cueRight_[static_cast<std::size_t>(filled + i)] = channels_ > 1 ? frame[1] : frame[0];
            }
            filled += *got;
        }
    }
    std::lock_guard lock(requestMutex_);
    if (cueWanted_ != start) return;  // moved meanwhile: read again at the next turn
    // Set even when the read failed and filled is 0: request() then lends nothing, and the same
    // position is not read again on each pump().
    cueStart_ = start;
    cueFrames_ = filled;
}

// Past the pass's end the loop begins again; past the file's own end (a stem shorter than the pass)
// nothing is read, the consumer plays silence there, and reading goes on at the loop's start.
bool StemStream::settle(Place& place) const {
    // Two turns are enough to cross the silent tail and wrap. With 1000 frames in the file, end
    // 1500 and loopFrom 200, a place at file 1000 and index 1000 first moves to index 1500, then
    // to file 200. The index counts the 500 silent frames, so it stays in step with the
    // consumer's.
    for (int turn = 0; turn < 2; ++turn) {
        if (place.file >= place.end) {
            if (place.loopFrom < 0 || place.loopFrom >= place.end) return false;
            place.file = place.loopFrom;
        }
        if (place.file < frames_) return true;
        place.index += place.end - place.file;
        place.file = place.end;
    }
    return false;  // the whole loop lies past the file's end: it stays silent
}

bool StemStream::readChange(Change& change) const {
    for (;;) {
        // Retries until the same even sequence is seen before and after the fields, so values from
        // two changes are never mixed. Zero means no change has been made yet.
        const auto before = changeSequence_.load(std::memory_order_acquire);
        if (before % 2 == 1) {
            std::this_thread::yield();
            continue;
        }
        change.generation = static_cast<std::uint32_t>(changeFields_[0].load(std::memory_order_relaxed));
        change.number = static_cast<std::uint32_t>(changeFields_[1].load(std::memory_order_relaxed));
        change.from = changeFields_[2].load(std::memory_order_relaxed);
        change.fromFile = changeFields_[3].load(std::memory_order_relaxed);
        change.agreeUntil = changeFields_[4].load(std::memory_order_relaxed);
        change.end = changeFields_[5].load(std::memory_order_relaxed);
        change.loopFrom = changeFields_[6].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (changeSequence_.load(std::memory_order_relaxed) == before) return before > 0;
    }
}

int StemStream::pump(int maxSlots) {
    Request wanted;
    {
        std::lock_guard lock(requestMutex_);
        wanted = pending_;
    }
    // Reading starts behind the cue: with start 1000 and 4000 frames cued, the first slot has
    // index 4000 and file frame 5000. If the cue covers the whole pass, settle() goes straight to
    // the loop.
    if (wanted.generation != producing_.generation) {
        const Program& p = wanted.program;
        producing_ = Place{wanted.generation, 0, wanted.cued, p.start + wanted.cued, p.end, p.loopFrom};
        reading_ = settle(producing_);
    } else if (Change change; readChange(change) && change.generation == producing_.generation &&
                              change.number > producing_.change) {
        // Frames before `from` have played already; up to `agreeUntil` both programs read the same
        // frames, so what was read that far stays good.
        const std::int64_t at = std::clamp(producing_.index, change.from, change.agreeUntil);
        // Say the change came at index and file frame 5000 and moved the end from 8000 to 12000,
        // so agreeUntil is 8000. A producer already at index 20000 goes back to 8000, file frame
        // 8000; one at 6000 stays there.
        producing_ = Place{change.generation, change.number, at, change.fromFile + (at - change.from), change.end,
                           change.loopFrom};
        reading_ = settle(producing_);
        spareLeft_ = kSlotCount - kReadAheadSlots;
    }
    int filled = 0;
    while (filled < maxSlots && reading_) {
        // The acquire on taken_ makes sure the consumer has finished copying a slot before it is
        // filled again.
        const auto queued = written_.load(std::memory_order_relaxed) - taken_.load(std::memory_order_acquire);
        if (queued >= static_cast<std::uint64_t>(kSlotCount)) break;
        if (queued >= static_cast<std::uint64_t>(kReadAheadSlots)) {
            if (spareLeft_ == 0) break;
            --spareLeft_;
        }
        // Consecutive slots need no seek; a wrap, a new program or a cue read in between does.
        if (seekedTo_ != producing_.file) {
            if (!reader_.seek(producing_.file).ok()) {
                reading_ = false;  // a read error: the rest stays silent
                break;
            }
            seekedTo_ = producing_.file;
        }
        // A slot stops at the pass's end and so never spans a loop's seam. One index and one file
        // frame are then enough to place all of its frames.
        const std::int64_t want =
            std::min({std::int64_t{kSlotFrames}, producing_.end - producing_.file, frames_ - producing_.file});
        const auto got = reader_.readInterleaved(interleaved_.data(), want);
        if (!got.ok() || *got <= 0) {
            reading_ = false;  // a read error or a file shorter than it said: the rest stays silent
            break;
        }
        const auto index = written_.load(std::memory_order_relaxed);
        Slot& slot = slots_[index % kSlotCount];
        const auto n = static_cast<int>(*got);
        for (int i = 0; i < n; ++i) {
            const float* frame = interleaved_.data() + static_cast<std::ptrdiff_t>(i) * channels_;
            slot.left[i] = frame[0];
            slot.right[i] = channels_ > 1 ? frame[1] : frame[0];
        }
        slot.generation = producing_.generation;
        slot.change = producing_.change;
        slot.index = producing_.index;
        slot.fileFrame = producing_.file;
        slot.frames = n;
        // Publishes the slot: everything written to it above must be visible before the consumer
        // sees the new count.
        written_.store(index + 1, std::memory_order_release);
        producing_.index += n;
        producing_.file += n;
        seekedTo_ += n;
        reading_ = settle(producing_);
        ++filled;
    }
    // The cue only once the ring has what the render thread needs next.
    if (filled < maxSlots) fillCue();
    return filled;
}

// ---- consumer ----

void StemStream::dropSlotsBefore(std::uint32_t generation) {
    // Generations only rise along the ring, so the walk can stop at the first slot that is new
    // enough.
    auto taken = taken_.load(std::memory_order_relaxed);
    const auto written = written_.load(std::memory_order_acquire);
    while (taken < written && slots_[taken % kSlotCount].generation < generation) ++taken;
    taken_.store(taken, std::memory_order_release);
}

// holdsCue_ makes sure a loan is given back once, however many paths call this. The release tells
// fillCue() that the copying is over.
void StemStream::returnCue() {
    if (!holdsCue_) return;
    holdsCue_ = false;
    cueReturned_.fetch_add(1, std::memory_order_release);
}

void StemStream::beginSegment(std::uint32_t generation, const Program& program, std::int64_t cued) {
    // The earlier segment's loan goes back before holdsCue_ is overwritten; otherwise it would
    // stay out and the cue could not be read again.
    returnCue();
    playing_ = Place{generation, 0, 0, program.start, program.end, program.loopFrom};
    cuedUntil_ = cued;
    holdsCue_ = cued > 0;
    dropSlotsBefore(generation);
}

void StemStream::endSegment() {
    returnCue();
    // One past the playing generation, so the ended segment's own slots are freed too.
    dropSlotsBefore(playing_.generation + 1);
    playing_.end = playing_.file = 0;
    playing_.loopFrom = -1;
    cuedUntil_ = 0;
}

void StemStream::beginPass() {
    // Only the file frame jumps. The index runs on, matching the slots the producer has already
    // read for the next pass.
    if (playing_.loopFrom >= 0) playing_.file = playing_.loopFrom;
}

void StemStream::changeLoop(std::int64_t end, std::int64_t loopFrom) {
    // Uses the old end, so it has to come before the assignment below. At file frame 5000, moving
    // the end from 8000 to 12000 leaves 3000 frames in common; a new end already passed leaves
    // none.
    const std::int64_t agreeing = std::max<std::int64_t>(0, std::min(playing_.end, end) - playing_.file);
    playing_.end = end;
    playing_.loopFrom = loopFrom;
    ++playing_.change;
    const std::int64_t fields[7] = {playing_.generation, playing_.change, playing_.index, playing_.file,
                                    playing_.index + agreeing, end, loopFrom};
    const auto sequence = changeSequence_.load(std::memory_order_relaxed);
    // The odd number and the fence come before the fields, so a reader that picks up a new field
    // also finds the sequence changed and retries.
    changeSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < 7; ++i) changeFields_[i].store(fields[i], std::memory_order_relaxed);
    changeSequence_.store(sequence + 2, std::memory_order_release);
}

void StemStream::silence(float* left, float* right, std::int64_t frames) {
    std::fill_n(left, frames, 0.0F);
    std::fill_n(right, frames, 0.0F);
}

bool StemStream::readyToStart() const {
    if (playing_.file >= frames_) return true;  // silence is always ready
    const std::int64_t wanted = std::min({kStartFrames, playing_.end - playing_.file, frames_ - playing_.file});
    if (wanted <= 0) return true;
    // Frames from the next one on, without a gap: the cue's first.
    std::int64_t ready = holdsCue_ ? std::max<std::int64_t>(0, cuedUntil_ - playing_.index) : 0;
    // Only looks through the slots and leaves taken_ alone, so it can be asked repeatedly while
    // waiting.
    const auto written = written_.load(std::memory_order_acquire);
    for (auto at = taken_.load(std::memory_order_relaxed); at < written && ready < wanted; ++at) {
        const Slot& slot = slots_[at % kSlotCount];
        if (slot.generation != playing_.generation) {
            if (slot.generation < playing_.generation) continue;
            break;
        }
        const std::int64_t next = playing_.index + ready;
        if (slot.index + slot.frames <= next) continue;
        // The slot must map the next index to the expected file frame. From index 0 at file frame
        // 1000 with 2048 ready, a slot at index 2048 has to begin at file frame 3048 or earlier by
        // as much as its index.
        const bool agrees = slot.index <= next && slot.fileFrame + (next - slot.index) == playing_.file + ready;
        if (!agrees && slot.change < playing_.change) continue;  // read before a loop change, and no longer good
        if (!agrees) break;
        ready = slot.index + slot.frames - playing_.index;
    }
    return ready >= wanted;
}

void StemStream::read(float* left, float* right, std::int64_t frames) {
    std::int64_t filled = 0;
    const auto advance = [&](std::int64_t n) {
        filled += n;
        playing_.index += n;
        playing_.file += n;
    };
    while (filled < frames) {
        // Past the file's own end (or, by mistake, the pass's), silence.
        const std::int64_t fileLeft = std::min(frames_, playing_.end) - playing_.file;
        // Both positions still advance through the silence, which keeps this stem aligned with the
        // others.
        if (fileLeft <= 0) {
            silence(left + filled, right + filled, frames - filled);
            advance(frames - filled);
            break;
        }
        const std::int64_t limit = std::min(frames - filled, fileLeft);
        if (holdsCue_) {
            if (playing_.index < cuedUntil_) {
                const auto take = std::min(limit, cuedUntil_ - playing_.index);
                // The cue begins at the segment's start, where the index is 0, so the index is
                // also the offset into it.
                const auto offset = static_cast<std::size_t>(playing_.index);
                std::copy_n(cueLeft_.data() + offset, take, left + filled);
                std::copy_n(cueRight_.data() + offset, take, right + filled);
                advance(take);
                continue;
            }
            returnCue();
        }
        const auto taken = taken_.load(std::memory_order_relaxed);
        if (taken == written_.load(std::memory_order_acquire)) {
            // Not read in time: play silence for the missing frames and stay on the file's timeline.
            silence(left + filled, right + filled, limit);
            // Slots that arrive late are then skipped up to the present: at index 5000, a slot of
            // 2048 frames from 4096 loses its first 904 and plays the other 1144.
            advance(limit);
            underruns_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const Slot& slot = slots_[taken % kSlotCount];
        if (slot.generation > playing_.generation) {
            // Already read for a later segment: this one is being replaced, so it ends here.
            silence(left + filled, right + filled, frames - filled);
            break;
        }
        const std::int64_t offset = playing_.index - slot.index;
        // Read for an earlier segment, already played, or read ahead under a loop since changed (such a
        // slot is good only where it holds the very frames the pass is at).
        const bool stale = slot.change < playing_.change && (offset < 0 || slot.fileFrame + offset != playing_.file);
        // Frees the slot unheard and looks at the next one, so a run of outdated slots is cleared
        // within a single call.
        if (slot.generation < playing_.generation || offset >= slot.frames || stale ||
            (offset >= 0 && slot.fileFrame + offset != playing_.file)) {
            taken_.store(taken + 1, std::memory_order_release);
            continue;
        }
        if (offset < 0) {
            // The slot begins later than the next frame. It stays in the ring, and the following
            // turn plays it from its first frame.
            const auto gap = std::min(limit, -offset);
            silence(left + filled, right + filled, gap);
            advance(gap);
            underruns_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const auto take = std::min<std::int64_t>(slot.frames - offset, limit);
        std::copy_n(slot.left + offset, take, left + filled);
        std::copy_n(slot.right + offset, take, right + filled);
        advance(take);
        // A slot is freed with its last frame. When a block ends inside one, it stays at the head
        // and the next call resumes from its offset.
        if (offset + take == slot.frames) taken_.store(taken + 1, std::memory_order_release);
    }
}

}  // namespace harmolade::audio
