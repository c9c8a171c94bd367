#include "decoder/tape_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

namespace tonemak {

const char* blockStatusText(BlockStatus status) {
    switch (status) {
        case BlockStatus::Clean:
            return "clean";
        case BlockStatus::FromCopy:
            return "from copy";
        case BlockStatus::Merged:
            return "merged";
        case BlockStatus::Failed:
            return "failed";
        case BlockStatus::Missing:
            break;
    }
    return "missing";
}

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kChecksumBytes = 2;
// A body of unknown length (its header was lost) is read until the signal breaks off.
constexpr std::size_t kUnknownLength = 65'535 + kChecksumBytes + 1;

// Short pulses of 0.12 to 1.6 ms: 417 to 5,555 baud, far around 600 to 3000 with any recorder
// speed; anything else is not a leader.
constexpr double kShortestPulseSeconds = 0.000'12;
constexpr double kLongestPulseSeconds = 0.001'6;
// A run of this many like pulses is a leader (the shorter one of a program has 11,000); the
// 256 before a copy are far fewer, and a copy is looked for only where one can follow.
constexpr int kLeaderPulses = 400;
constexpr int kCopyLeadPulses = 32;
constexpr int kBodyMarkLongs = 10;
constexpr int kHeaderMarkLongs = 30;

std::string secondsText(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f s", seconds);
    return buffer;
}

// One rising or falling crossing of the mid level, at a fractional sample position.
struct Edge {
    double time;
    bool rising;
};

// Finds the crossings of the signal through its own mid level. The mid level (the DC offset)
// and the level are followed as the recording goes, and a crossing counts only once the signal
// has gone on to a fraction of its level beyond it, so that hiss near the mid level makes no
// edges; the crossing's time is still that of the mid level, interpolated between samples.
//
// A moving average over `width` samples can go first: it takes hiss away from slow pulses and
// delays every edge alike, so the lengths stay as they were.
class EdgeDetector {
  public:
    static constexpr int kMaxWidth = 64;

    EdgeDetector(double sampleRate, int width, double hysteresis)
        : hysteresisFraction_(hysteresis),
          dcCoefficient_(coefficient(sampleRate, 0.020)),
          attackCoefficient_(coefficient(sampleRate, 0.000'2)),
          decayCoefficient_(coefficient(sampleRate, 0.030)),
          width_(std::clamp(width, 1, kMaxWidth)) {}

    template <typename OnEdge>
    void push(float sample, OnEdge&& onEdge) {
        double x = sample;
        if (width_ > 1) {
            sum_ += x - window_[static_cast<std::size_t>(slot_)];
            window_[static_cast<std::size_t>(slot_)] = static_cast<float>(x);
            slot_ = slot_ + 1 == width_ ? 0 : slot_ + 1;
            // The running sum is taken afresh now and then, so that rounding cannot build up.
            if (slot_ == 0 && ++rounds_ == 1'024) {
                rounds_ = 0;
                sum_ = 0;
                for (int i = 0; i < width_; ++i) sum_ += window_[static_cast<std::size_t>(i)];
            }
            x = sum_ / width_;
        }
        if (first_) {
            dc_ = x;
            first_ = false;
        }
        dc_ += dcCoefficient_ * (x - dc_);
        const double y = x - dc_;
        const double magnitude = std::fabs(y);
        if (magnitude > level_) {
            level_ += attackCoefficient_ * (magnitude - level_);
        } else {
            level_ -= decayCoefficient_ * level_;
        }
        const double hysteresis = std::max(hysteresisFraction_ * level_, kFloor);
        const double position = static_cast<double>(index_);
        if (high_) {
            if (y < 0 && previous_ >= 0)
                crossing_ = position - 1 + previous_ / (previous_ - y);
            if (y < -hysteresis) {
                high_ = false;
                onEdge(Edge{crossing_, false});
            }
        } else {
            if (y >= 0 && previous_ < 0)
                crossing_ = position - 1 + previous_ / (previous_ - y);
            if (y > hysteresis) {
                high_ = true;
                onEdge(Edge{crossing_, true});
            }
        }
        previous_ = y;
        ++index_;
    }

    std::uint64_t samples() const { return index_; }

  private:
    static double coefficient(double sampleRate, double seconds) {
        return 1.0 - std::exp(-1.0 / (sampleRate * seconds));
    }

    // Below about -60 dB of full scale nothing counts: the quantisation steps of silence.
    static constexpr double kFloor = 0.000'5;

    double hysteresisFraction_;
    double dcCoefficient_;
    double attackCoefficient_;
    double decayCoefficient_;
    int width_;
    std::array<float, kMaxWidth> window_{};
    double sum_ = 0;
    int slot_ = 0;
    int rounds_ = 0;
    double dc_ = 0;
    double level_ = 0;
    double previous_ = 0;
    double crossing_ = 0;
    bool high_ = false;
    bool first_ = true;
    std::uint64_t index_ = 0;
};

// One pulse as the block reader sees it: where it starts, how long it lasts (to the start of
// the next one), and, when a machine's timing decides, what the machine read.
struct Pulse {
    double time;
    double length;
    int machineLong = -1;      // -1: decided by length; 0 short; 1 long
    double machineMargin = 0;  // samples between the sampling instant and the nearest edge
};

// A block copy as read: its bytes (checksum included) and how sure each byte is.
struct BlockCopy {
    std::vector<std::uint8_t> bytes;
    std::vector<float> margins;  // the least distance from the threshold among the byte's pulses
    std::size_t expected = 0;    // bytes the block should hold, checksum included
    bool complete = false;
    double startSeconds = 0;
    double firstErrorSeconds = -1;  // a start pulse that was short, or where the signal broke off
    double weakestSeconds = -1;     // the byte nearest to the threshold
    float weakestMargin = std::numeric_limits<float>::max();
    double marginSum = 0;
    std::size_t pulses = 0;

    double meanMargin() const { return pulses ? marginSum / static_cast<double>(pulses) : 0.0; }

    bool passes() const {
        if (!complete || bytes.size() < kChecksumBytes)
            return false;
        return checksumPasses(bytes);
    }
    double failureSeconds() const {
        if (firstErrorSeconds >= 0)
            return firstErrorSeconds;
        return weakestSeconds >= 0 ? weakestSeconds : startSeconds;
    }

    static bool checksumPasses(const std::vector<std::uint8_t>& bytes) {
        const std::size_t data = bytes.size() - kChecksumBytes;
        std::uint32_t ones = 0;
        for (std::size_t i = 0; i < data; ++i)
            ones += static_cast<std::uint32_t>(std::popcount(bytes[i]));
        const std::uint32_t stored = static_cast<std::uint32_t>(bytes[data]) << 8 | bytes[data + 1];
        return (ones & 0xFFFF) == stored;
    }
};

enum class BlockKind { Header, Body };

struct SettledBlock {
    std::vector<std::uint8_t> bytes;  // without the checksum
    BlockReport report;
};

// Decides a block from its one or two copies.
SettledBlock settle(BlockCopy& first, std::optional<BlockCopy>& second) {
    SettledBlock result;
    BlockReport& report = result.report;
    report.copiesRead = second ? 2 : 1;
    report.startSeconds = first.startSeconds;
    const BlockCopy* chosen = nullptr;
    std::vector<std::uint8_t> merged;
    if (first.passes()) {
        report.status = BlockStatus::Clean;
        chosen = &first;
        report.copiesDiffer = second && second->passes() && second->bytes != first.bytes;
    } else if (second && second->passes()) {
        report.status = BlockStatus::FromCopy;
        report.failedAtSeconds.push_back(first.failureSeconds());
        chosen = &*second;
    } else {
        report.failedAtSeconds.push_back(first.failureSeconds());
        if (second)
            report.failedAtSeconds.push_back(second->failureSeconds());
        report.status = BlockStatus::Failed;
        // Each byte from the copy whose pulses lay further from the threshold there; bytes a
        // copy never reached count as unsure as can be.
        const std::size_t length = first.expected;
        if (second && length >= kChecksumBytes && length != kUnknownLength) {
            merged.resize(length);
            for (std::size_t i = 0; i < length; ++i) {
                const float a = i < first.bytes.size() ? first.margins[i] : -1.0f;
                const float b = i < second->bytes.size() ? second->margins[i] : -1.0f;
                if (a < 0 && b < 0) {
                    merged.clear();
                    break;
                }
                merged[i] = a >= b ? first.bytes[i] : second->bytes[i];
            }
            if (!merged.empty() && BlockCopy::checksumPasses(merged))
                report.status = BlockStatus::Merged;
        }
        if (report.status == BlockStatus::Failed) {
            // The bytes of the copy that got further, for whoever wants to look at them.
            chosen = second && second->bytes.size() > first.bytes.size() ? &*second : &first;
        }
    }
    report.meanMargin =
        chosen ? chosen->meanMargin() : 0.5 * (first.meanMargin() + second->meanMargin());
    const std::vector<std::uint8_t>& bytes = chosen ? chosen->bytes : merged;
    std::size_t data = bytes.size();
    if (chosen == nullptr || chosen->complete)
        data = data >= kChecksumBytes ? data - kChecksumBytes : 0;
    result.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(data));
    return result;
}

// Bytes of a block as one way of framing its pulses gives them: nine pulses a byte, the first
// of them the long start pulse.
struct Framing {
    BlockCopy copy;
    bool active = false;
    int pulseInByte = 0;
    std::uint8_t byte = 0;
    float byteMargin = 0;
    double byteStart = 0;
    int framingErrors = 0;  // start pulses that were short

    void start(std::size_t expected, double startSeconds) {
        *this = Framing{};
        active = true;
        copy.expected = expected;
        copy.startSeconds = startSeconds;
        if (expected != kUnknownLength) {
            copy.bytes.reserve(expected);
            copy.margins.reserve(expected);
        }
    }

    void push(const Pulse& pulse, bool longPulse, double m, double sampleRate) {
        const double at = pulse.time / sampleRate;
        if (pulseInByte == 0) {
            byteStart = at;
            byte = 0;
            byteMargin = static_cast<float>(m);
            if (!longPulse) {
                byteMargin = 0;
                ++framingErrors;
                if (copy.firstErrorSeconds < 0)
                    copy.firstErrorSeconds = at;
            }
        } else {
            byte = static_cast<std::uint8_t>(byte << 1 | (longPulse ? 1 : 0));
            byteMargin = std::min(byteMargin, static_cast<float>(m));
        }
        copy.marginSum += std::min(m, 1.0);
        ++copy.pulses;
        if (++pulseInByte < 9)
            return;
        pulseInByte = 0;
        copy.bytes.push_back(byte);
        copy.margins.push_back(byteMargin);
        if (byteMargin < copy.weakestMargin) {
            copy.weakestMargin = byteMargin;
            copy.weakestSeconds = byteStart;
        }
        if (copy.bytes.size() == copy.expected)
            copy.complete = true;
    }
};

// Reads blocks from one stream of pulses: leader, tape mark, bytes, checksum, copy.
class BlockReader {
  public:
    BlockReader(double sampleRate, bool machine)
        : sampleRate_(sampleRate),
          machine_(machine),
          shortestPulse_(kShortestPulseSeconds * sampleRate),
          longestPulse_(kLongestPulseSeconds * sampleRate) {}

    void push(Pulse pulse) {
        // A crackle makes one pulse into two, the first of them far too short; their lengths
        // add up to the pulse that was.
        if (haveSplit_) {
            pulse.time = split_.time;
            pulse.length += split_.length;
            haveSplit_ = false;
        } else if (pulse.machineLong < 0) {
            // Outside a block only a settled run of short pulses tells what too short is.
            const double reference = state_ != State::Seek ? shortPulse_
                                     : runCount_ >= 16     ? runMean_
                                                           : 0.0;
            if (reference > 0 && pulse.length < 0.55 * reference) {
                split_ = pulse;
                haveSplit_ = true;
                return;
            }
        }
        switch (state_) {
            case State::Seek:
                seek(pulse);
                break;
            case State::Mark:
                mark(pulse);
                break;
            case State::Block:
                block(pulse);
                break;
        }
    }

    void finish(double endSeconds) {
        if (state_ == State::Block)
            breakOff(endSeconds);
        settlePending();
        if (header_)
            emitProgram(std::move(*header_), std::nullopt);
        header_.reset();
    }

    std::vector<DecodedProgram>& programs() { return programs_; }
    const std::string& progressText() const { return howFar_; }
    int progressRank() const { return howFarRank_; }
    double quality() const { return quality_; }
    int okBlocks() const { return okBlocks_; }

  private:
    enum class State { Seek, Mark, Block };

    double seconds(double samples) const { return samples / sampleRate_; }

    bool isLong(const Pulse& pulse) const {
        if (pulse.machineLong >= 0)
            return pulse.machineLong == 1;
        return pulse.length > 1.5 * shortPulse_;
    }
    // 1 for a pulse of exactly its kind's length, 0 on the threshold.
    double margin(const Pulse& pulse) const {
        if (pulse.machineLong >= 0)
            return pulse.machineMargin / (0.5 * shortPulse_);
        return std::fabs(pulse.length - 1.5 * shortPulse_) / (0.5 * shortPulse_);
    }
    bool broken(const Pulse& pulse) const {
        return pulse.length > 3.0 * shortPulse_ || pulse.length < 0.4 * shortPulse_;
    }

    void restartRun(const Pulse& pulse) {
        const bool plausible = pulse.length >= shortestPulse_ && pulse.length <= longestPulse_ &&
                               pulse.machineLong != 1;
        runCount_ = plausible ? 1 : 0;
        runMean_ = plausible ? pulse.length : 0;
        runSum_ = runMean_;
        runStart_ = pulse.time;
    }

    void seek(const Pulse& pulse) {
        const bool like = runCount_ > 0 && std::fabs(pulse.length - runMean_) <= 0.3 * runMean_ &&
                          pulse.machineLong != 1;
        if (like) {
            ++runCount_;
            runMean_ += (pulse.length - runMean_) / std::min(runCount_, 64);
            runSum_ += pulse.length;
            if (runCount_ == kLeaderPulses)
                reached(1, "a leader at " + secondsText(seconds(runStart_)) +
                               " with no tape mark after it");
            return;
        }
        if (runCount_ >= kLeaderPulses) {
            shortPulse_ = runMean_;
            if (isLong(pulse) && !broken(pulse)) {
                leaderSeconds_ = seconds(runStart_);
                // The whole leader's mean, not the running one: pulses laid on whole samples
                // vary by one, and only the long run evens that out.
                leaderBaud_ = sampleRate_ * runCount_ / (1.5 * runSum_);
                state_ = State::Mark;
                markLongs_ = 1;
                markShorts_ = 0;
                return;
            }
        } else if (pending_ && !pending_->second && runCount_ >= kCopyLeadPulses &&
                   std::fabs(runMean_ - shortPulse_) <= 0.25 * shortPulse_) {
            shortPulse_ = runMean_;
            if (isLong(pulse) && !broken(pulse)) {
                beginBlock(pending_->kind, 1, pending_->first.expected, pulse);
                return;
            }
        }
        restartRun(pulse);
    }

    void mark(const Pulse& pulse) {
        if (broken(pulse)) {
            // Broken off after a whole tape mark, the block's first copy is lost from its start;
            // a second copy may still come.
            if (markShorts_ > 0 && markLongs_ >= kBodyMarkLongs) {
                startBlock(pulse);
                return;
            }
            state_ = State::Seek;
            restartRun(pulse);
            return;
        }
        const bool longPulse = isLong(pulse);
        if (markShorts_ == 0) {
            if (longPulse) {
                ++markLongs_;
                return;
            }
            if (markLongs_ < kBodyMarkLongs) {
                state_ = State::Seek;
                restartRun(pulse);
                return;
            }
            markShorts_ = 1;
            return;
        }
        if (!longPulse) {
            if (++markShorts_ > 4 * kHeaderMarkLongs) {
                state_ = State::Seek;
                restartRun(pulse);
                runCount_ = markShorts_;
                runSum_ = runMean_ * runCount_;
            }
            return;
        }
        startBlock(pulse);
    }

    // The first start pulse of a block after its tape mark.
    void startBlock(const Pulse& pulse) {
        const BlockKind kind = markLongs_ >= kHeaderMarkLongs ? BlockKind::Header : BlockKind::Body;
        settlePending();
        std::size_t expected = kHeaderBytes + kChecksumBytes;
        if (kind == BlockKind::Body) {
            expected = kUnknownLength;
            if (header_ && header_->report.status <= BlockStatus::Merged) {
                const std::vector<std::uint8_t>& h = header_->bytes;
                expected = (static_cast<std::size_t>(h[19]) << 8 | h[18]) + kChecksumBytes;
            }
        } else if (header_) {
            // A header after a header: the first one's body never came.
            emitProgram(std::move(*header_), std::nullopt);
            header_.reset();
        }
        if (kind == BlockKind::Header || !header_)
            programBaud_ = leaderBaud_;
        beginBlock(kind, 0, expected, pulse);
    }

    void beginBlock(BlockKind kind, int copy, std::size_t expected, const Pulse& startPulse) {
        state_ = State::Block;
        kind_ = kind;
        copy_ = copy;
        framings_[0].start(expected, seconds(startPulse.time));
        framings_[1] = Framing{};
        alternatePending_ = true;
        reached(2, std::string("a ") + (kind == BlockKind::Header ? "header" : "body") + " at " +
                       secondsText(seconds(startPulse.time)) + " that broke off");
        block(startPulse);
    }

    void block(const Pulse& pulse) {
        if (broken(pulse)) {
            breakOff(seconds(pulse.time));
            state_ = State::Seek;
            restartRun(pulse);
            return;
        }
        const bool longPulse = isLong(pulse);
        const double m = margin(pulse);
        if (!machine_) {
            // Recorders drift: the short length follows every pulse, slowly.
            const double measured = longPulse ? 0.5 * pulse.length : pulse.length;
            shortPulse_ += (measured - shortPulse_) * (1.0 / 32.0);
        }
        // The machines' own recorders put one long pulse between the tape mark (or the short
        // pulses before a copy) and the first byte, where this program's writer puts a short
        // one: a block whose first two pulses are long is also read from the second.
        if (alternatePending_ && framings_[0].copy.pulses == 1) {
            alternatePending_ = false;
            if (longPulse)
                framings_[1].start(framings_[0].copy.expected, seconds(pulse.time));
        }
        // A pulse further from the threshold than its kind's length is no surer than one on it.
        blockQuality_ += std::min(m, 1.0);
        bool open = false;
        for (Framing& framing : framings_) {
            if (framing.active && !framing.copy.complete) {
                framing.push(pulse, longPulse, m, sampleRate_);
                open = open || !framing.copy.complete;
            }
        }
        if (open)
            return;
        endBlock(chooseFraming());
        state_ = State::Seek;
        runCount_ = 0;
        runMean_ = 0;
        runSum_ = 0;
    }

    // Of the framings read, the one that passes its checksum, else the one whose start pulses
    // were long more often.
    BlockCopy chooseFraming() {
        Framing& first = framings_[0];
        Framing& second = framings_[1];
        if (!second.active)
            return std::move(first.copy);
        const auto key = [](const Framing& f) {
            return std::tuple(f.copy.passes(), -f.framingErrors);
        };
        return std::move(key(second) > key(first) ? second.copy : first.copy);
    }

    // The signal broke off inside a block (a drop-out, the end of the recording).
    void breakOff(double atSeconds) {
        for (Framing& framing : framings_) {
            if (!framing.active || framing.copy.complete)
                continue;
            BlockCopy& copy = framing.copy;
            if (copy.firstErrorSeconds < 0)
                copy.firstErrorSeconds = atSeconds;
            if (copy.expected == kUnknownLength && copy.bytes.size() >= kChecksumBytes) {
                // A body whose header was lost ends where the signal does; its checksum is then
                // the last two bytes, and it can still be told whether they agree.
                copy.expected = copy.bytes.size();
                copy.complete = true;
            }
        }
        endBlock(chooseFraming());
    }

    void endBlock(BlockCopy copy) {
        quality_ += blockQuality_;
        blockQuality_ = 0;
        if (copy_ == 0) {
            settlePending();
            pending_.emplace(Pending{kind_, std::move(copy), std::nullopt});
        } else if (pending_) {
            pending_->second.emplace(std::move(copy));
            settlePending();
        }
    }

    void settlePending() {
        if (!pending_)
            return;
        Pending pending = std::move(*pending_);
        pending_.reset();
        SettledBlock settled = settle(pending.first, pending.second);
        const bool ok = settled.report.status <= BlockStatus::Merged;
        if (ok)
            ++okBlocks_;
        const char* what = pending.kind == BlockKind::Header ? "header" : "body";
        if (!ok) {
            reached(pending.kind == BlockKind::Header ? 3 : 5,
                    std::string("the ") + what + " at " + secondsText(settled.report.startSeconds) +
                        " failed its checksum");
        }
        if (pending.kind == BlockKind::Header) {
            if (header_)
                emitProgram(std::move(*header_), std::nullopt);
            header_ = std::move(settled);
        } else {
            std::optional<SettledBlock> header = std::move(header_);
            header_.reset();
            emitProgram(std::move(header), std::move(settled));
        }
    }

    void emitProgram(std::optional<SettledBlock> header, std::optional<SettledBlock> body) {
        DecodedProgram program;
        program.baudRate = programBaud_;
        if (header) {
            program.header = header->report;
            program.image = std::move(header->bytes);
        }
        program.image.resize(kHeaderBytes);
        if (body) {
            program.body = body->report;
            program.image.insert(program.image.end(), body->bytes.begin(), body->bytes.end());
        }
        if (!program.ok() && !header) {
            reached(2,
                    "a body at " + secondsText(program.body.startSeconds) + " without its header");
        } else if (!body && program.header.status <= BlockStatus::Merged) {
            reached(4, "the header at " + secondsText(program.header.startSeconds) +
                           " with no body after it");
        }
        programs_.push_back(std::move(program));
    }

    // How far reading got: the furthest step, the latest of equals.
    void reached(int rank, std::string text) {
        if (rank < howFarRank_)
            return;
        howFarRank_ = rank;
        howFar_ = std::move(text);
    }

    struct Pending {
        BlockKind kind;
        BlockCopy first;
        std::optional<BlockCopy> second;
    };

    double sampleRate_;
    bool machine_;
    bool haveSplit_ = false;
    Pulse split_{};
    double shortestPulse_;
    double longestPulse_;
    State state_ = State::Seek;

    int runCount_ = 0;
    double runMean_ = 0;
    double runSum_ = 0;
    double runStart_ = 0;

    double shortPulse_ = 1;  // samples; measured on each leader
    double leaderSeconds_ = 0;
    double leaderBaud_ = 0;
    double programBaud_ = 0;
    int markLongs_ = 0;
    int markShorts_ = 0;

    BlockKind kind_ = BlockKind::Header;
    int copy_ = 0;
    std::array<Framing, 2> framings_;
    bool alternatePending_ = false;
    double blockQuality_ = 0;

    std::optional<Pending> pending_;
    std::optional<SettledBlock> header_;  // settled, waiting for its body
    std::vector<DecodedProgram> programs_;
    std::string howFar_ = "no leader found";
    int howFarRank_ = 0;
    double quality_ = 0;
    int okBlocks_ = 0;
};

// Pulses measured from one kind of edge to the next of the same kind. Of the two kinds, the
// one at which the writer started its pulses gives their exact lengths; the other kind puts
// a pulse and a half at every change between short and long, and its blocks fail.
class EdgeToEdge {
  public:
    explicit EdgeToEdge(bool rising) : rising_(rising) {}

    template <typename OnPulse>
    void push(const Edge& edge, OnPulse&& onPulse) {
        if (edge.rising != rising_)
            return;
        if (have_)
            onPulse(Pulse{last_, edge.time - last_});
        last_ = edge.time;
        have_ = true;
    }

  private:
    bool rising_;
    bool have_ = false;
    double last_ = 0;
};

// Pulses as a machine's monitor reads them: it waits for a rising edge, looks at the level a
// fixed time later (high: a long pulse), and then waits for the next rising edge after that
// instant. A short pulse that is too short lets the instant fall into the next pulse.
class MachineSampler {
  public:
    explicit MachineSampler(double delaySamples) : delay_(delaySamples) {}

    template <typename OnPulse>
    void push(const Edge& edge, OnPulse&& onPulse) {
        if (pending_ && edge.time > rise_ + delay_) {
            const double instant = rise_ + delay_;
            read(rise_, high_ ? 1 : 0, std::min(instant - lastEdge_, edge.time - instant), onPulse);
            pending_ = false;
            searchFrom_ = instant;
        }
        high_ = edge.rising;
        lastEdge_ = edge.time;
        if (edge.rising && !pending_ && edge.time > searchFrom_) {
            pending_ = true;
            rise_ = edge.time;
        }
    }

  private:
    // The pulse is handed on once the next one has begun, so that its length is known.
    template <typename OnPulse>
    void read(double start, int isLong, double margin, OnPulse&& onPulse) {
        if (haveHeld_)
            onPulse(Pulse{held_.time, start - held_.time, held_.machineLong, held_.machineMargin});
        held_ = Pulse{start, 0, isLong, margin};
        haveHeld_ = true;
    }

    double delay_;
    bool pending_ = false;
    double rise_ = 0;
    double searchFrom_ = -1;
    bool high_ = false;
    double lastEdge_ = 0;
    bool haveHeld_ = false;
    Pulse held_{};
};

constexpr double kHysteresis = 0.12;

// One way of reading the channel: an edge detector with its smoothing, and the block readers
// behind it (one for each kind of edge, or the machine's).
struct Lane {
    Lane(double rate, int width, double hysteresis, bool machineTiming, double delaySamples)
        : machine(machineTiming),
          detector(rate, width, hysteresis),
          readers{BlockReader(rate, machineTiming), BlockReader(rate, machineTiming)},
          sampler(delaySamples) {}

    template <typename Sample, typename Convert>
    void feed(std::span<const Sample> samples, Convert&& convert) {
        const auto onEdge = [this](const Edge& edge) {
            if (machine) {
                sampler.push(edge, [this](const Pulse& pulse) { readers[0].push(pulse); });
                return;
            }
            rising.push(edge, [this](const Pulse& pulse) { readers[0].push(pulse); });
            falling.push(edge, [this](const Pulse& pulse) { readers[1].push(pulse); });
        };
        for (Sample sample : samples) detector.push(convert(sample), onEdge);
    }

    bool machine;
    EdgeDetector detector;
    std::array<BlockReader, 2> readers;
    EdgeToEdge rising{true};
    EdgeToEdge falling{false};
    MachineSampler sampler;
};

double programScore(const DecodedProgram& p) {
    return p.header.meanMargin + p.body.meanMargin;
}

bool betterProgram(const DecodedProgram& a, const DecodedProgram& b) {
    const auto blocks = [](const DecodedProgram& p) {
        return (p.header.status <= BlockStatus::Merged ? 1 : 0) +
               (p.body.status <= BlockStatus::Merged ? 1 : 0);
    };
    if (a.ok() != b.ok())
        return a.ok();
    if (blocks(a) != blocks(b))
        return blocks(a) > blocks(b);
    return programScore(a) > programScore(b);
}

double programStart(const DecodedProgram& p) {
    return p.header.status != BlockStatus::Missing ? p.header.startSeconds : p.body.startSeconds;
}

}  // namespace

std::vector<DecodedProgram> bestReadings(std::vector<DecodedProgram> readings) {
    std::stable_sort(readings.begin(), readings.end(), [](const auto& a, const auto& b) {
        return programStart(a) < programStart(b);
    });
    std::vector<DecodedProgram> chosen;
    for (DecodedProgram& p : readings) {
        // Readings of the same program start their blocks within a pulse or two of one another;
        // two programs are seconds apart.
        const auto same = [&p](const DecodedProgram& q) {
            const auto near = [](const BlockReport& a, const BlockReport& b) {
                return a.status != BlockStatus::Missing && b.status != BlockStatus::Missing &&
                       std::fabs(a.startSeconds - b.startSeconds) < 0.5;
            };
            return near(p.header, q.header) || near(p.body, q.body);
        };
        const auto it = std::find_if(chosen.begin(), chosen.end(), same);
        if (it == chosen.end()) {
            chosen.push_back(std::move(p));
        } else if (betterProgram(p, *it)) {
            *it = std::move(p);
        }
    }
    std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
        return programStart(a) < programStart(b);
    });
    return chosen;
}

struct TapeDecoder::Impl {
    Impl(double rate, ReadTiming timing) : sampleRate(rate) {
        const double delay = timing.sampleDelayMicroseconds * 1e-6 * rate;
        if (timing.machine()) {
            lanes.emplace_back(rate, 1, 0.25, true, delay);
            return;
        }
        // Hiss is best met by a moving average over about a quarter of a short pulse; the
        // pulses' length is not known before the leader, so three cover 600 to 3000 baud.
        // The hysteresis is an eighth of the level: more loses the short pulses of a signal
        // whose highs a recorder has cut, less lets hiss through.
        for (double seconds : {0.0, 0.000'12, 0.000'28}) {
            const int width = std::max(1, static_cast<int>(std::lround(seconds * rate)));
            if (width > EdgeDetector::kMaxWidth)
                continue;
            lanes.emplace_back(rate, width, kHysteresis, false, delay);
        }
    }

    template <typename Sample, typename Convert>
    void feed(std::span<const Sample> samples, Convert&& convert) {
        for (Lane& lane : lanes) lane.feed(samples, convert);
        count += samples.size();
    }

    // The reader that got furthest, then read the most blocks, then read them furthest from
    // the threshold.
    const BlockReader& best() const {
        const BlockReader* best = &lanes.front().readers[0];
        const auto key = [](const BlockReader& r) {
            return std::tuple(r.progressRank(), r.okBlocks(), r.quality());
        };
        for (const Lane& lane : lanes) {
            for (const BlockReader& reader : lane.readers) {
                if (key(reader) > key(*best))
                    best = &reader;
            }
        }
        return *best;
    }

    // Every reader's programs, one for each place on the tape: the best reading of it.
    void choosePrograms() {
        std::vector<DecodedProgram> all;
        for (Lane& lane : lanes) {
            for (BlockReader& reader : lane.readers) {
                for (DecodedProgram& p : reader.programs()) all.push_back(std::move(p));
                reader.programs().clear();
            }
        }
        chosen = bestReadings(std::move(all));
    }

    double sampleRate;
    std::vector<Lane> lanes;
    std::vector<DecodedProgram> chosen;
    std::uint64_t count = 0;
    bool finished = false;
};

TapeDecoder::TapeDecoder(double sampleRate, ReadTiming timing)
    : impl_(std::make_unique<Impl>(sampleRate, timing)) {
    assert(sampleRate > 0);
}

TapeDecoder::~TapeDecoder() = default;

void TapeDecoder::feed(std::span<const float> samples) {
    impl_->feed(samples, [](float sample) { return sample; });
}

void TapeDecoder::feed(std::span<const std::int16_t> samples) {
    impl_->feed(samples, [](std::int16_t sample) {
        return static_cast<float>(sample) * (1.0f / 32'768.0f);
    });
}

void TapeDecoder::feed(std::span<const std::uint8_t> samples) {
    impl_->feed(samples, [](std::uint8_t sample) {
        return static_cast<float>(static_cast<int>(sample) - 128) * (1.0f / 128.0f);
    });
}

void TapeDecoder::finish() {
    if (impl_->finished)
        return;
    impl_->finished = true;
    const double end = static_cast<double>(impl_->count) / impl_->sampleRate;
    for (Lane& lane : impl_->lanes) {
        for (BlockReader& reader : lane.readers) reader.finish(end);
    }
    impl_->choosePrograms();
}

std::vector<DecodedProgram> TapeDecoder::takePrograms() {
    return std::move(impl_->chosen);
}

std::string TapeDecoder::progressText() const {
    return impl_->best().progressText();
}

double TapeDecoder::sampleRate() const {
    return impl_->sampleRate;
}

std::uint64_t TapeDecoder::samplesRead() const {
    return impl_->count;
}

}  // namespace tonemak
