#include "signal/tape_signal_writer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <variant>

#include "common/error.h"
#include "common/numeric.h"
#include "signal/pulse.h"
#include "signal/pulse_step.h"
#include "signal/tape_format.h"

namespace tonemak {

namespace {

using HeaderBytes = std::array<std::uint8_t, 44>;

void putFourCC(HeaderBytes& bytes, std::size_t offset, const char (&tag)[5]) {
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(tag[i]);
}

void putU16(HeaderBytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(HeaderBytes& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

constexpr std::uint32_t kSampleRate = 22'050;
constexpr std::int32_t kHeaderLength = 44;

// The sections of a plan as `Out` takes them: the writer's PulseWriter, or a count of what it
// would write (LengthCount, PulseTally). `Out` has LongPulse(), bitPulses(bits, count) and
// putRepeated(byte, count), and the counts bytes(count). `Notes` hears where the walk is:
// section(s) before each section, beforeBlock(b) and afterBytes(b) around a block's bytes,
// beforeByte(b, k) before its k-th, and ranOff(b) at a byte the block does not have, after which
// the walk ends (the writer raises subscript out of range there). Both the writer and the counts go
// through this alone, so that they cannot drift apart.

// The bit picks the pulse by index, not by a branch: a program's bits are as good as random to
// the processor, which would otherwise guess wrong at every other bit.
template <typename Out>
void sendByte(Out& out, std::uint8_t byte, std::int32_t& OnesCount) {
    // The long pulse that starts a byte, then its bits from the highest.
    out.bitPulses(0x100u | byte, kPulsesPerByte);
    OnesCount += kOneBits[byte];
}

// High byte, then low byte, of the checksum, then the long pulse that ends a block.
template <typename Out>
void sendChecksum(Out& out, std::int32_t OnesCount) {
    const std::uint16_t sum = checksumOf(OnesCount);
    std::int32_t ignored = 0;
    sendByte(out, static_cast<std::uint8_t>(sum / 256), ignored);
    sendByte(out, static_cast<std::uint8_t>(sum % 256), ignored);
    out.LongPulse();
}

// `count` pulses of one length, in groups that bitPulses takes whole.
template <typename Out>
void sendSame(Out& out, PulseKind kind, std::int32_t count) {
    constexpr int kGroup = 32;
    const unsigned bits = kind == PulseKind::Long ? ~0u : 0u;
    for (; count >= kGroup; count -= kGroup) out.bitPulses(bits, kGroup);
    if (count > 0)
        out.bitPulses(bits, static_cast<int>(count));
}

// Gives false where the block runs off its bytes, which ends the walk.
template <typename Out, typename Notes>
bool sendBlock(Out& out, Notes& notes, const ByteBlock& block) {
    notes.beforeBlock(block);
    const auto have = static_cast<std::int64_t>(block.bytes.size());
    std::int32_t OnesCount = 0;
    for (std::int64_t k = 0; k < block.length; ++k) {
        notes.beforeByte(block, k);
        if (k >= have) {
            notes.ranOff(block);
            return false;
        }
        sendByte(out, block.bytes[static_cast<std::size_t>(k)], OnesCount);
    }
    notes.afterBytes(block);
    sendChecksum(out, OnesCount);
    return true;
}

// Hands an encoding's pulses on to `Out`.
template <typename Out>
class PulseOutOf final : public PulseOut {
  public:
    explicit PulseOutOf(Out& out) : out_(out) {}
    void pulses(std::uint32_t bits, int count) override {
        assert(count >= 1 && count <= 32);
        out_.bitPulses(bits, count);
    }

  private:
    Out& out_;
};

// A sample run: the writer writes its samples, a count counts them.
template <typename Out>
void putSamples(Out& out, std::span<const std::uint8_t> samples) {
    out.bytes(static_cast<std::int64_t>(samples.size()));
}
void putSamples(PulseWriter& out, std::span<const std::uint8_t> samples) {
    out.putSamples(samples);
}

template <typename Out, typename Notes>
void walkPlan(const TapePlan& plan, Out& out, Notes& notes) {
    for (const TapeSection& section : plan.sections) {
        notes.section(section);
        if (const auto* silence = std::get_if<Silence>(&section.content)) {
            out.putRepeated(kSilenceSample, silence->samples);
        } else if (const auto* list = std::get_if<PulseRunList>(&section.content)) {
            for (const PulseRun& run : list->runs) sendSame(out, run.kind, run.count);
        } else if (const auto* block = std::get_if<ByteBlock>(&section.content)) {
            if (!sendBlock(out, notes, *block))
                return;
        } else if (const auto* encoded = std::get_if<EncodedPulses>(&section.content)) {
            PulseOutOf<Out> pulses(out);
            encoded->send(pulses);
        } else if (const auto* run = std::get_if<SampleRun>(&section.content)) {
            putSamples(out, run->samples);
        }
    }
}

// Counts the samples the pulses would write, with the writer's own arithmetic.
class LengthCount {
  public:
    explicit LengthCount(const PulseLengths& lengths)
        : steps_{PulseStep(lengths.SamplesPerShortPulse), PulseStep(lengths.SamplesPerLongPulse)} {}

    void ShortPulse() { pulse(steps_[0]); }
    void LongPulse() { pulse(steps_[1]); }
    void bitPulse(unsigned one) { pulse(steps_[one]); }
    void bitPulses(unsigned bits, int count) {
        while (count > 0) bitPulse((bits >> --count) & 1u);
    }
    void bytes(std::int64_t count) { add(static_cast<double>(count)); }
    void putRepeated(std::uint8_t, std::int32_t count) { bytes(count); }
    std::int64_t total() const { return total_; }

  private:
    void pulse(const PulseStep& step) {
        const PulseSpan span = step.span(carry_);
        if (span.count > 0)
            add(span.count);
        carry_ = span.carryAfter;
    }
    void add(double count) {
        constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
        if (count > static_cast<double>(kMax - total_))
            throw Error(ErrorCode::Overflow, "signal too long");
        total_ += static_cast<std::int64_t>(count);
    }

    PulseStep steps_[2];  // short, long
    double carry_ = 0;
    std::int64_t total_ = 0;
};

}  // namespace

WavHeaderTemplate::WavHeaderTemplate() : WavHeaderTemplate(kSampleRate) {}

WavHeaderTemplate::WavHeaderTemplate(std::uint32_t samplesPerSecond) {
    putFourCC(bytes_, 0, "RIFF");          // RIFF chunk identifier
    putU32(bytes_, 4, 0);                  // RIFF chunk size: file length - 8, set by a write
    putFourCC(bytes_, 8, "WAVE");          // form type
    putFourCC(bytes_, 12, "fmt ");         // format chunk identifier
    putU32(bytes_, 16, 16);                // format chunk size
    putU16(bytes_, 20, 1);                 // format tag: PCM
    putU16(bytes_, 22, 1);                 // channels
    putU32(bytes_, 24, samplesPerSecond);  // samples per second
    putU32(bytes_, 28, samplesPerSecond);  // bytes per second
    putU16(bytes_, 32, 1);                 // bytes per sample frame
    putU16(bytes_, 34, 8);                 // bits per sample
    putFourCC(bytes_, 36, "data");         // data chunk identifier
    putU32(bytes_, 40, 0);                 // data chunk size: file length - 44, set by a write
}

void WavHeaderTemplate::patchSizes(std::int32_t fileLength) {
    assert(fileLength >= kHeaderLength);
    putU32(bytes_, 40, static_cast<std::uint32_t>(fileLength - 44));  // data chunk size
    putU32(bytes_, 4, static_cast<std::uint32_t>(fileLength - 8));    // RIFF chunk size
}

PulseLengths pulseLengths(std::string_view baudText) {
    const std::string quoted = "the baud rate \"" + std::string(baudText) + "\"";
    try {
        const double b = NumericValue(baudText);
        const double product = checkedFinite(b * 1.5);
        if (product == 0)
            throw Error(ErrorCode::DivisionByZero, quoted + " reads as 0");
        const double reciprocal = checkedFinite(1.0 / product);
        PulseLengths lengths;
        lengths.SamplesPerShortPulse = checkedFinite(22'050.0 * reciprocal);
        lengths.SamplesPerLongPulse =
            checkedFinite(kLongPulseInShortPulses * lengths.SamplesPerShortPulse);
        return lengths;
    } catch (const Error& error) {
        if (error.code() == ErrorCode::Overflow && error.detail().empty())
            throw Error(ErrorCode::Overflow, quoted + " gives no pulse length");
        throw;
    }
}

std::string signalOutputPath(const TapeState& state, bool mtiMode) {
    return state.BasePath + (mtiMode ? ".mti" : ".wav");
}

namespace {

// What a count of a plan notes: where the body's bytes begin and end, when asked.
template <typename Out>
class BodyNotes {
  public:
    BodyNotes(const Out& out, BodyPositions* body) : out_(out), body_(body) {}

    void section(const TapeSection&) {}
    void beforeBlock(const ByteBlock& block) {
        if (body_ && block.body && !begun_) {
            body_->begin = out_.total() + 1;
            begun_ = true;
        }
    }
    void beforeByte(const ByteBlock&, std::int64_t) {}
    void ranOff(const ByteBlock& block) { afterBytes(block); }
    void afterBytes(const ByteBlock& block) {
        if (body_ && block.body)
            body_->end = out_.total();
    }

  private:
    const Out& out_;
    BodyPositions* body_;
    bool begun_ = false;
};

// The whole file as `Out` (LengthCount, PulseTally) takes it: the WAV header and the plan.
template <typename Out>
std::int64_t countPlan(const TapePlan& plan, Out& out, BodyPositions* body) {
    BodyNotes<Out> notes(out, body);
    out.bytes(kHeaderLength);
    walkPlan(plan, out, notes);
    return out.total();
}

std::int64_t countPlan(const TapePlan& plan, const PulseLengths& lengths, BodyPositions* body) {
    LengthCount out(lengths);
    return countPlan(plan, out, body);
}

// The pulses of each length, without their arithmetic: a pulse starts less than one sample
// after an instant, so it writes at most its length and one sample more, rounding aside.
class PulseTally {
  public:
    void ShortPulse() { ++pulses_; }
    void LongPulse() {
        ++pulses_;
        ++longPulses_;
    }
    // Two plain sums: a count picked by the bit would go through memory at every pulse.
    void bitPulse(unsigned one) {
        ++pulses_;
        longPulses_ += one;
    }
    void bitPulses(unsigned bits, int count) {
        for (; count > 8; --count) bitPulse((bits >> (count - 1)) & 1u);
        pulses_ += count;
        longPulses_ += kOneBits[bits & ((1u << count) - 1u)];
    }
    void bytes(std::int64_t count) { bytes_ += count; }
    void putRepeated(std::uint8_t, std::int32_t count) { bytes(count); }
    std::int64_t total() const { return 0; }  // no positions are asked of it

    // True when the signal cannot pass 2,147,483,647 bytes, with a wide margin for rounding.
    bool surelyFits(const PulseLengths& lengths) const {
        const double most =
            static_cast<double>(bytes_) +
            static_cast<double>(pulses_ - longPulses_) * atMost(lengths.SamplesPerShortPulse) +
            static_cast<double>(longPulses_) * atMost(lengths.SamplesPerLongPulse);
        return most * (1 + 1e-9) + 64 <
               static_cast<double>(std::numeric_limits<std::int32_t>::max());
    }

  private:
    static double atMost(double length) { return std::max(length, 0.0) + 1.0; }

    std::int64_t pulses_ = 0;
    std::int64_t longPulses_ = 0;
    std::int64_t bytes_ = 0;
};

}  // namespace

std::int64_t signalLength(const TapePlan& plan, const PulseLengths& lengths) {
    return countPlan(plan, lengths, nullptr);
}

std::int64_t signalLength(const TapeState& state, const PulseLengths& lengths,
                          const SignalOptions& options) {
    return signalLength(stockTapePlan(state, options.copies), lengths);
}

BodyPositions bodyPositions(const TapePlan& plan, const PulseLengths& lengths) {
    BodyPositions body;
    countPlan(plan, lengths, &body);
    return body;
}

BodyPositions bodyPositions(const TapeState& state, const PulseLengths& lengths,
                            const SignalOptions& options) {
    return bodyPositions(stockTapePlan(state, options.copies), lengths);
}

namespace {

// One run of the writer: the pulse state, and the host's settings and events.
class SignalRun {
  public:
    SignalRun(PositionedWriter& out, const PulseLengths& lengths, SignalHost& host,
              WEvaluation evaluation)
        : pulses_(out, lengths.SamplesPerShortPulse, lengths.SamplesPerLongPulse, evaluation),
          host_(host) {
        readWave();
    }

    PulseWriter& pulses() { return pulses_; }

    // The status text, then the host's events, after which the settings may have changed.
    void show(const std::string& text) {
        host_.showStatus(text);
        host_.processEvents();
        readWave();
    }
    // The same, with the figure the text gives beside it.
    void show(const std::string& text, std::int64_t done, std::int64_t total) {
        host_.showProgress(text, done, total);
        host_.processEvents();
        readWave();
    }

    void silence(std::int32_t samples) { pulses_.putRepeated(128, samples); }

  private:
    // Texts that read as before give the values, or the failure, that they gave before; they
    // are read again only when one of them has changed (the body reads them once a byte).
    void readWave() {
        const WaveParameters& parameters = host_.waveParameters();
        if (haveRead_ && parameters.shape == lastRead_.shape &&
            sameText(parameters.volume, lastRead_.volume) &&
            sameText(parameters.cutLevel, lastRead_.cutLevel))
            return;
        try {
            pulses_.setWave(waveValues(parameters));
        } catch (const Error&) {
            pulses_.setWaveFailure(std::current_exception());
        }
        lastRead_ = parameters;
        haveRead_ = true;
    }

    // std::string's own comparison calls memcmp, which for these few characters costs more
    // than the comparison.
    static bool sameText(const std::string& a, const std::string& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }

    PulseWriter pulses_;
    SignalHost& host_;
    WaveParameters lastRead_;
    bool haveRead_ = false;
};

// The body's progress message: "Data body preparation = " and the percentage by the pattern
// "0.0%". Its text changes about once in 640 bytes of a full image, so it is laid out again only
// when the nearest tenth of a percent changes. Away from a rounding tie the nearest tenth alone
// decides the text: the 15 digits that formatFixed rounds on move a percentage below 1,000 by
// less than 1e-11 of a tenth, far inside the margin kept. Near a tie, and for percentages that
// cannot occur here (the fraction is at most 1), every message is laid out in full.
class ProgressText {
  public:
    static constexpr std::int64_t kTenthsInWhole = 1'000;

    // The message for `percent`; tenths() then gives the figure it shows.
    const std::string& at(double percent) {
        const double tenths = percent * 10.0;
        const double whole = pulseFloor(tenths);
        const double part = tenths - whole;
        if (percent > 0 && percent < 1'000 && std::fabs(part - 0.5) > 1e-6) {
            const double nearest = part > 0.5 ? whole + 1 : whole;
            if (nearest == shownTenths_)
                return text_;
            shownTenths_ = nearest;
            tenths_ = static_cast<std::int64_t>(nearest);
        } else {
            shownTenths_ = -1;
            tenths_ = fixedUnits(percent, 1);
        }
        text_ = "Data body preparation = " + formatFixed(percent, 1) + "%";
        return text_;
    }
    // The percentage that the last message shows, in tenths.
    std::int64_t tenths() const { return tenths_; }

  private:
    std::int64_t tenths_ = 0;
    double shownTenths_ = -1;  // the nearest tenth that text_ shows; -1 when it stands for none
    std::string text_;
};

// What the writer does at the points of the walk: the status texts, the body's progress, and
// the failure of a block that runs off its bytes.
class WriterNotes {
  public:
    explicit WriterNotes(SignalRun& run) : run_(run) {}

    void section(const TapeSection& section) {
        if (!section.status.empty())
            run_.show(section.status);
    }
    void beforeBlock(const ByteBlock&) { progress_ = ProgressText(); }
    void beforeByte(const ByteBlock& block, std::int64_t k) {
        if (!block.progress)
            return;
        const double fraction = static_cast<double>(block.progressFrom + k) /
                                static_cast<double>(block.progressFrom + block.length - 1);
        const std::string& text = progress_.at(fraction * 100.0);
        run_.show(text, progress_.tenths(), ProgressText::kTenthsInWhole);
    }
    // As the image's own read of a place beyond it.
    [[noreturn]] void ranOff(const ByteBlock&) { throw Error(ErrorCode::SubscriptOutOfRange); }
    void afterBytes(const ByteBlock&) {}

  private:
    SignalRun& run_;
    ProgressText progress_;
};

void writeSections(const TapePlan& plan, const PulseLengths& lengths,
                   WavHeaderTemplate& headerTemplate, SignalHost& host, PositionedWriter& out,
                   bool sizesUpFront, WEvaluation evaluation, std::int64_t knownLength) {
    WavHeaderTemplate firstHeader = headerTemplate;
    if (sizesUpFront) {
        const std::int64_t length = knownLength >= 0 ? knownLength : signalLength(plan, lengths);
        firstHeader.patchSizes(static_cast<std::int32_t>(length));
    }
    SignalRun run(out, lengths, host, evaluation);
    PulseWriter& pulses = run.pulses();

    run.show("WAV header preparation");
    for (std::uint8_t byte : firstHeader.bytes()) pulses.putNext(byte);

    WriterNotes notes(run);
    walkPlan(plan, pulses, notes);

    run.show("WAV header preparation");
    // Everything before the header reaches the sink first, so that a failure there leaves the
    // template as it was; the template takes the new sizes only once they are written.
    out.flush();
    WavHeaderTemplate patched = headerTemplate;
    patched.patchSizes(pulses.samplePosition());
    std::int64_t position = 1;
    for (std::uint8_t byte : patched.bytes()) out.put(position++, byte);
    out.flush();
    headerTemplate = patched;

    run.show("Completion");
}

// writeTapePlan, with the signal's length already counted when `knownLength` is not negative.
void writeSignal(const TapePlan& plan, const PulseLengths& lengths,
                 WavHeaderTemplate& headerTemplate, SignalHost& host, ByteSink& sink,
                 bool sizesUpFront, WEvaluation evaluation, std::int64_t knownLength) {
    PositionedWriter out(sink);
    try {
        writeSections(plan, lengths, headerTemplate, host, out, sizesUpFront, evaluation,
                      knownLength);
    } catch (...) {
        out.flush();
        throw;
    }
    out.flush();
}

}  // namespace

void writeTapePlan(const TapePlan& plan, const PulseLengths& lengths,
                   WavHeaderTemplate& headerTemplate, SignalHost& host, ByteSink& sink,
                   bool sizesUpFront, WEvaluation evaluation) {
    writeSignal(plan, lengths, headerTemplate, host, sink, sizesUpFront, evaluation, -1);
}

void writeTapeSignal(const TapeState& state, const PulseLengths& lengths,
                     WavHeaderTemplate& headerTemplate, SignalHost& host, ByteSink& sink,
                     const SignalOptions& options, WEvaluation evaluation) {
    writeTapePlan(stockTapePlan(state, options.copies), lengths, headerTemplate, host, sink,
                  options.sizesUpFront, evaluation);
}

void writeWavFile(const TapePlan& plan, const PulseLengths& lengths, const OutputTarget& target,
                  const std::optional<FileIdentity>& input, WavHeaderTemplate& headerTemplate,
                  SignalHost& host, bool sizesUpFront, FileLayer& layer) {
    // A rate far too low would otherwise write two gigabytes before SamplePosition overflows.
    // The pulses' arithmetic is needed for that only where a plain count of them leaves it in
    // doubt.
    PulseTally tally;
    countPlan(plan, tally, nullptr);
    std::int64_t length = tally.surelyFits(lengths) ? -1 : signalLength(plan, lengths);
    // The template takes the new sizes only once the output is in place.
    WavHeaderTemplate written = headerTemplate;
    writeOutputFile(
        target, input,
        [&](ByteSink& sink) {
            // An output that cannot seek (a pipe) gets the sizes in its first header already,
            // so that the header written again at the end is the same bytes; a file gets them
            // at the end, and its signal is worked out once.
            const bool upFront = sizesUpFront || sink.writesInOrder();
            if (sink.writesInOrder() && length < 0)
                length = signalLength(plan, lengths);
            writeSignal(plan, lengths, written, host, sink, upFront, WEvaluation::Cached,
                        upFront ? length : -1);
        },
        layer);
    headerTemplate = written;
}

void writeWavFile(TapeState& state, const HeaderFields& fields, std::string_view baudText,
                  const OutputTarget& target, WavHeaderTemplate& headerTemplate, SignalHost& host,
                  const SignalOptions& options, FileLayer& layer) {
    HED_SET(fields, state.image);
    const PulseLengths lengths = pulseLengths(baudText);
    // A Size beyond the body is refused here, before the output is touched.
    const TapePlan plan = stockTapePlan(state, options.copies);
    writeWavFile(plan, lengths, target, state.loadedFile, headerTemplate, host,
                 options.sizesUpFront, layer);
}

}  // namespace tonemak
