#include "signal/pulse_writer_impl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/error.h"

namespace tonemak {

namespace {

// Equal as W sees them: the same bits, so that not even a zero of the other sign slips through.
bool sameWave(const WaveValues& a, const WaveValues& b) {
    return a.shape == b.shape &&
           std::bit_cast<std::uint64_t>(a.volume) == std::bit_cast<std::uint64_t>(b.volume) &&
           std::bit_cast<std::uint64_t>(a.cutLevel) == std::bit_cast<std::uint64_t>(b.cutLevel);
}

}  // namespace

PulseWriter::Impl::Impl(PositionedWriter& out, double samplesPerShortPulse,
                        double samplesPerLongPulse, WEvaluation evaluation)
    : out_(out),
      steps_{PulseStep(samplesPerShortPulse), PulseStep(samplesPerLongPulse)},
      units_(samplesPerShortPulse, samplesPerLongPulse) {
    if (evaluation == WEvaluation::Cached) {
        cache_ = std::make_unique<SampleCache>();
        runs_ = std::make_unique<PulseRuns>(samplesPerShortPulse, samplesPerLongPulse);
    }
}

void PulseWriter::Impl::setWave(const WaveValues& wave) {
    if (cache_ && !sameWave(wave, wave_)) {
        cache_->forget();
        // Generation 0 marks samples never filled in; a run is far too short to come round.
        if (++generation_ == 0)
            generation_ = 1;
    }
    wave_ = wave;
    waveFailure_ = nullptr;
}

void PulseWriter::Impl::setWaveFailure(std::exception_ptr failure) {
    waveFailure_ = std::move(failure);
}

void PulseWriter::Impl::signalTooLong() {
    throw Error(ErrorCode::Overflow, "signal too long");
}

void PulseWriter::Impl::putNext(std::uint8_t byte) {
    advance();
    out_.put(SamplePosition, byte);
}

void PulseWriter::Impl::putRepeated(std::uint8_t byte, std::int32_t count) {
    constexpr std::int32_t kPiece = 4'096;
    while (count > 0) {
        const std::int32_t piece = std::min(count, kPiece);
        std::uint8_t* const to = SamplePosition <= kLastPosition - piece
                                     ? out_.room(static_cast<std::int64_t>(SamplePosition) + 1,
                                                 static_cast<std::size_t>(piece))
                                     : nullptr;
        if (!to) {
            putNext(byte);
            --count;
            continue;
        }
        std::memset(to, byte, static_cast<std::size_t>(piece));
        out_.took(static_cast<std::size_t>(piece));
        SamplePosition += piece;
        count -= piece;
    }
}

void PulseWriter::Impl::putSamples(std::span<const std::uint8_t> samples) {
    constexpr std::size_t kPiece = 4'096;
    while (!samples.empty()) {
        const std::size_t piece = std::min(samples.size(), kPiece);
        // Near the last position one at a time, so that the overflow comes at the same sample.
        if (SamplePosition > kLastPosition - static_cast<std::int32_t>(piece)) {
            putNext(samples.front());
            samples = samples.subspan(1);
            continue;
        }
        out_.put(static_cast<std::int64_t>(SamplePosition) + 1, samples.first(piece));
        SamplePosition += static_cast<std::int32_t>(piece);
        samples = samples.subspan(piece);
    }
}

void PulseWriter::Impl::pulseSampleBySample(double length, double carry, double count) {
    const double step = 1.0 / length;
    for (std::int64_t k = 0; static_cast<double>(k) < count; ++k) {
        advance();
        if (waveFailure_)
            std::rethrow_exception(waveFailure_);
        const auto phase = static_cast<float>((static_cast<double>(k) - carry) * step);
        out_.put(SamplePosition, sample(phase));
    }
}

void PulseWriter::Impl::fillRun(int lane, const PulseStep& step, double carry, std::size_t count,
                                PulseRuns::Run* run) {
    float phases[PulseRuns::kMaxSamples] = {};
    pulsePhases(step.length(), carry, count, phases);
    if (!run)
        run = runs_->learn(lane, carry, count, phases);
    // A W that fails leaves the run's samples unfinished and its generation old.
    for (std::size_t k = 0; k < count; ++k) {
        advance();
        const std::uint8_t byte = sample(phases[k]);
        out_.put(SamplePosition, byte);
        if (run)
            run->samples[k] = byte;
    }
    if (run) {
        run->phases[run->loose] = phases[run->loose];
        run->generation = generation_;
        const UnitRange same = sameCarries(*run, units_, step.step(), carry);
        run->sameLow = same.low;
        run->sameHigh = same.high;
    }
}

namespace {

// SampleCache::find, out of the way of the loop below that seldom needs it: inlined, its
// look-up was made for every pulse before the test that it is needed.
[[gnu::noinline]] bool heldSample(const SampleCache& cache, float phase, std::uint8_t& sample) {
    return cache.find(phase, sample);
}

}  // namespace

// pulse() for as many of the pulses as come from the runs one after the other, each the run
// that the previous one's names; gives the number of pulses left, the first of which it could
// not copy. The state lives in locals for the loop: every byte stored into the output could,
// for the compiler, be one of the members, which would be read back from memory after each.
int PulseWriter::Impl::copiedPulses(unsigned bits, int count) {
    constexpr std::size_t kBlock = PulseRuns::kMaxSamples;
    const auto most = static_cast<std::size_t>(count) * kBlock;
    std::uint64_t units = 0;
    if (!runs_ || waveFailure_ || !runs_->enabled() || !units_.usable() ||
        SamplePosition > kLastPosition - static_cast<std::int32_t>(most) ||
        !units_.toUnits(PulseCarry, units))
        return count;
    std::uint8_t* const to = out_.room(static_cast<std::int64_t>(SamplePosition) + 1, most);
    std::int32_t last = runs_->last();
    if (!to || last < 0)
        return count;

    PulseRuns::Run* const runs = runs_->runs();
    const std::uint32_t generation = generation_;
    std::size_t written = 0;
    int left = count;
    while (left > 0) {
        const unsigned lane = (bits >> (left - 1)) & 1u;
        const CarryUnits::Span span = units_.span(lane, units);
        if (span.count > kBlock)
            break;
        const std::int32_t next = runs[last].next[lane];
        if (next < 0)
            break;
        const PulseRuns::Run& run = runs[next];
        if (run.generation != generation)
            break;
        // As copyRun: the run's samples, the loose one as the cache holds it where it differs.
        std::uint8_t* const pulse = to + written;
        if (units >= run.sameLow && units <= run.sameHigh) [[likely]] {
            copyBlock(pulse, run.samples);
        } else {
            const double carry = units_.toCarry(units);
            if (!(carry >= run.lowest && carry <= run.highest))
                break;
            const std::uint32_t at = run.loose;
            const auto phase =
                static_cast<float>((static_cast<double>(at) - carry) * steps_[lane].step());
            copyBlock(pulse, run.samples);
            if (std::bit_cast<std::uint32_t>(phase) !=
                    std::bit_cast<std::uint32_t>(run.phases[at]) &&
                !heldSample(*cache_, phase, pulse[at]))
                break;
        }
        written += span.count;
        units = span.carryAfter;
        last = next;
        --left;
    }
    out_.took(written);
    SamplePosition += static_cast<std::int32_t>(written);
    PulseCarry = units_.toCarry(units);
    runs_->followed(last, static_cast<std::uint32_t>(count - left));
    return left;
}

std::uint8_t PulseWriter::Impl::sample(float phase) {
    std::uint8_t byte = 0;
    if (cache_ && cache_->find(phase, byte))
        return byte;
    // A W that fails stores nothing, so the same phase fails again at the next sample.
    std::int32_t s = W(phase, wave_);
    if (s > 255)
        s = 255;
    if (s < 0)
        s = 0;
    byte = static_cast<std::uint8_t>(s);
    if (cache_)
        cache_->store(phase, byte);
    return byte;
}

}  // namespace tonemak
