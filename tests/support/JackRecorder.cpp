/*
 * Records one JACK input into a fixed buffer indexed by the server's frame time, and notes when
 * cycles ran late, so a test can ask what was heard between two frame times. JACK's thread fills
 * the buffer in process and then publishes how far it got; readers on other threads load that mark
 * before they touch samples. Frame times are 32-bit and wrap, so positions are compared as
 * unsigned differences. A null client_ means the set-up failed, and connecting then returns false.
 */
#include "tests/support/JackRecorder.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <thread>

#include <jack/jack.h>
#include <jack/statistics.h>

namespace harmolade::test {

namespace {
// Called by libjack when the server goes away; it only sets the flag that the destructor checks.
void markRecorderServerGone(jack_status_t, const char*, void* gone) { static_cast<std::atomic<bool>*>(gone)->store(true); }
}  // namespace

JackRecorder::JackRecorder(double seconds) {
    // JackNoStartServer makes this fail when no server is running, where JACK might otherwise
    // start one.
    client_ = jack_client_open("test-recorder", JackNoStartServer, nullptr);
    if (!client_) return;
    sampleRate_ = jack_get_sample_rate(client_);
    // Allocated up front because the process callback must not allocate. NaN marks frames never
    // recorded, which zeros would make look like silence.
    samples_.assign(static_cast<std::size_t>(seconds * sampleRate_), std::numeric_limits<float>::quiet_NaN());
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &JackRecorder::process, this);
    jack_on_info_shutdown(client_, &markRecorderServerGone, &serverGone_);
    jack_set_xrun_callback(client_, &JackRecorder::noteXrun, this);
    // Activation starts the process calls, so the port and callbacks are set up before it.
    if (!port_ || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackRecorder::~JackRecorder() {
    // Closing a client whose server was killed crashes inside libjack: such a client is left.
    if (client_ && !serverGone_) jack_client_close(client_);
}

int JackRecorder::process(unsigned frames, void* self) {
    auto* r = static_cast<JackRecorder*>(self);
    // Scheduling belongs to the thread, so the request is made from JACK's own thread, in its
    // first cycle. Its result is not checked here; the count below shows how many cycles really
    // ran as SCHED_FIFO.
    if (!r->askedForRealTime_) {
        r->askedForRealTime_ = true;
        sched_param param{};
        param.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) - 10);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    int policy = 0;
    sched_param current{};
    if (pthread_getschedparam(pthread_self(), &policy, &current) == 0 && policy == SCHED_FIFO) ++r->realTimeCycles_;
    ++r->cycles_;
    const auto frame = jack_last_frame_time(r->client_);
    // The first cycle fixes the origin. The release store makes origin_ visible to a reader that
    // sees started_ as true.
    if (!r->started_.load(std::memory_order_relaxed)) {
        r->origin_ = frame;
        r->started_.store(true, std::memory_order_release);
    }
    const auto* in = static_cast<const float*>(jack_port_get_buffer(r->port_, frames));
    // Holds across the wrap: origin 4294967290 and frame 10 give offset 16.
    const std::uint32_t offset = frame - r->origin_;
    // A skipped cycle leaves its NaN gap in place, and frames past the end of the buffer are
    // dropped.
    for (unsigned i = 0; i < frames && offset + i < r->samples_.size(); ++i) r->samples_[offset + i] = in[i];
    // Advances even when the buffer is full, so reached() can still turn true.
    r->recordedUntil_.store(offset + frames, std::memory_order_release);
    return 0;
}

int JackRecorder::noteXrun(void* self) {
    auto* r = static_cast<JackRecorder*>(self);
    const auto frame = jack_frame_time(r->client_);
    // Claims a slot. The total keeps counting beyond the array, but frame and lateness are kept
    // only for the first ones that fit.
    const auto index = r->xruns_.fetch_add(1);
    if (index < r->xrunFrames_.size()) {
        // How late the server was: a late stretch can span more than one cycle.
        const double late = static_cast<double>(jack_get_xrun_delayed_usecs(r->client_)) * 1e-6 * r->sampleRate_;
        // Stored before the release of the frame below, so a reader that acquires the frame sees
        // its lateness too. At 48000 Hz, 2000 microseconds make 96 frames.
        r->xrunLateFrames_[index].store(static_cast<std::uint32_t>(std::max(0.0, late)), std::memory_order_relaxed);
        r->xrunFrames_[index].store(frame, std::memory_order_release);
    }
    return 0;
}

std::uint64_t JackRecorder::lateFramesBetween(std::uint32_t from, std::uint32_t to) const {
    const auto kept = std::min<std::uint64_t>(xruns_.load(), xrunFrames_.size());
    std::uint64_t late = 0;
    for (std::uint64_t i = 0; i < kept; ++i) {
        const std::uint32_t frame = xrunFrames_[i].load(std::memory_order_acquire);
        // The unsigned differences test from <= frame < to, also across a wrap. Each match adds
        // one period plus its lateness: 1024 + 96 gives 1120.
        if (frame - from < to - from) late += periodFrames() + xrunLateFrames_[i].load(std::memory_order_relaxed);
    }
    return late;
}

std::uint64_t JackRecorder::xrunsBetween(std::uint32_t from, std::uint32_t to) const {
    const auto kept = std::min<std::uint64_t>(xruns_.load(), xrunFrames_.size());
    std::uint64_t between = 0;
    for (std::uint64_t i = 0; i < kept; ++i) {
        const std::uint32_t frame = xrunFrames_[i].load(std::memory_order_acquire);
        if (frame - from < to - from) ++between;  // frame times wrap
    }
    return between;
}

std::uint32_t JackRecorder::periodFrames() const { return client_ ? jack_get_buffer_size(client_) : 0; }

// Tries at least once, even with a zero timeout, and then every 50 ms, since the wanted port may
// appear later. The first matching port is used.
bool JackRecorder::connectFrom(const std::string& pattern, std::chrono::milliseconds timeout) {
    if (!client_) return false;
    const auto until = std::chrono::steady_clock::now() + timeout;
    do {
        if (const char** ports = jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
            const int connected = jack_connect(client_, ports[0], jack_port_name(port_));
            jack_free(ports);
            if (connected == 0) ++connectionsMade_;
            // EEXIST means the link is already there: a success, but not counted as a connection
            // made here.
            if (connected == 0 || connected == EEXIST) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

std::uint32_t JackRecorder::frameNow() const { return client_ ? jack_frame_time(client_) : 0; }

bool JackRecorder::reached(std::uint32_t frame) const {
    if (!started_.load(std::memory_order_acquire)) return false;
    return recordedUntil_.load(std::memory_order_acquire) >= frame - origin_;
}

std::vector<float> JackRecorder::samples(std::uint32_t from, std::uint32_t to) const {
    // One value per frame asked for, NaN where nothing was recorded; empty when `to` is not after
    // `from`.
    std::vector<float> out(to > from ? to - from : 0, std::numeric_limits<float>::quiet_NaN());
    if (!started_.load(std::memory_order_acquire)) return out;
    const std::uint32_t until = recordedUntil_.load(std::memory_order_acquire);
    for (std::uint32_t f = from; f < to; ++f) {
        const std::uint32_t offset = f - origin_;
        // A frame before the origin wraps to a huge offset, fails these bounds and stays NaN.
        if (offset < until && offset < samples_.size()) out[f - from] = samples_[offset];
    }
    return out;
}

}  // namespace harmolade::test
