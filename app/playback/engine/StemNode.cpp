/*
 * Carries main-thread calls for one stem to its stream and to the engine. Scheduling asks the
 * stream first, because the command needs the cued count it answers with, under the same
 * generation. Volume crosses by command too and leaves as a ramp.
 */
#include "app/playback/engine/StemNode.h"

#include "app/playback/engine/AudioEngine.h"

namespace harmolade::audio {

StemNode::StemNode(AudioEngine& engine, std::unique_ptr<StemStream> stream)
    : engine_(engine), stream_(std::move(stream)) {}

void StemNode::schedule(const StemStream::Program& program) {
    ++generation_;
    const std::int64_t cued = stream_->request(generation_, program);
    EngineCommand command;
    command.kind = EngineCommand::Kind::StemSegment;
    command.stem = this;
    command.generation = generation_;
    command.a = program.start;
    command.b = program.end;
    command.c = cued;
    command.d = program.loopFrom;
    engine_.send(command);
    engine_.wakePrefetcher();
}

void StemNode::unschedule() {
    // A new generation makes the producer take up the empty program, which leaves it nothing to
    // read.
    ++generation_;
    stream_->request(generation_, StemStream::Program{});
    EngineCommand command;
    command.kind = EngineCommand::Kind::StemUnschedule;
    command.stem = this;
    engine_.send(command);
}

void StemNode::cue(std::int64_t start) {
    stream_->cue(start);
    engine_.wakePrefetcher();
}

void StemNode::setVolume(float volume) {
    volume_ = volume;
    EngineCommand command;
    command.kind = EngineCommand::Kind::StemVolume;
    command.stem = this;
    command.value = volume;
    engine_.send(command);
}

// Each call uses the ramp up: called again with no volume change between, it yields equal ends.
float StemNode::takeVolumeRamp(float& from) {
    from = appliedVolume_;
    appliedVolume_ = targetVolume_;
    return targetVolume_;
}

}  // namespace harmolade::audio
