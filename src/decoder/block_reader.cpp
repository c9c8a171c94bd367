#include "decoder/block_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

namespace tonemak {

namespace {

// Short pulses of 0.12 to 1.6 ms: 417 to 5,555 baud, far around 600 to 3000 with any recorder
// speed; anything else is not a leader.
constexpr double kShortestPulseSeconds = 0.000'12;
constexpr double kLongestPulseSeconds = 0.001'6;
// A run of this many like pulses is a leader: a small part of the body's, the shorter one, so
// that a leader whose start was lost still counts. The pulses before a copy are far fewer, and
// a copy is looked for only where one can follow.
constexpr int kLeaderPulses = 400;
static_assert(kLeaderPulses * 20 < kBodyLeader.shortPulses);
constexpr int kCopyLeadPulses = kCopyGapShortPulses / 8;
// A tape mark of half the body's long pulses is a mark; one of more than halfway between the
// body's and the header's is the header's.
constexpr int kBodyMarkLongs = kBodyLeader.markLongPulses / 2;
constexpr int kHeaderMarkLongs = (kBodyLeader.markLongPulses + kHeaderLeader.markLongPulses) / 2;
// A pulse is long beyond halfway between the two lengths; the margin is measured in halves of
// the difference.
constexpr double kLongThreshold = (1 + kLongPulseInShortPulses) / 2;
constexpr double kHalfDifference = (kLongPulseInShortPulses - 1) / 2;

std::string secondsText(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f s", seconds);
    return buffer;
}

}  // namespace

void Framing::start(std::size_t expected, double startSeconds) {
    *this = Framing{};
    active = true;
    copy.expected = expected;
    copy.startSeconds = startSeconds;
    if (expected != kUnknownLength) {
        copy.bytes.reserve(expected);
        copy.margins.reserve(expected);
    }
}

void Framing::push(const Pulse& pulse, bool longPulse, double m, double sampleRate) {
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
    if (++pulseInByte < kPulsesPerByte)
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

BlockReader::BlockReader(double sampleRate, bool machine)
    : sampleRate_(sampleRate),
      machine_(machine),
      shortestPulse_(kShortestPulseSeconds * sampleRate),
      longestPulse_(kLongestPulseSeconds * sampleRate) {}

void BlockReader::push(Pulse pulse) {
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

void BlockReader::finish(double endSeconds) {
    if (state_ == State::Block)
        breakOff(endSeconds);
    settlePending();
    if (header_)
        emitProgram(std::move(*header_), std::nullopt);
    header_.reset();
}

bool BlockReader::isLong(const Pulse& pulse) const {
    if (pulse.machineLong >= 0)
        return pulse.machineLong == 1;
    return pulse.length > kLongThreshold * shortPulse_;
}

// 1 for a pulse of exactly its kind's length, 0 on the threshold.
double BlockReader::margin(const Pulse& pulse) const {
    if (pulse.machineLong >= 0)
        return pulse.machineMargin / (kHalfDifference * shortPulse_);
    return std::fabs(pulse.length - kLongThreshold * shortPulse_) / (kHalfDifference * shortPulse_);
}

bool BlockReader::broken(const Pulse& pulse) const {
    return pulse.length > 3.0 * shortPulse_ || pulse.length < 0.4 * shortPulse_;
}

void BlockReader::restartRun(const Pulse& pulse) {
    const bool plausible =
        pulse.length >= shortestPulse_ && pulse.length <= longestPulse_ && pulse.machineLong != 1;
    runCount_ = plausible ? 1 : 0;
    runMean_ = plausible ? pulse.length : 0;
    runSum_ = runMean_;
    runStart_ = pulse.time;
}

void BlockReader::seek(const Pulse& pulse) {
    const bool like = runCount_ > 0 && std::fabs(pulse.length - runMean_) <= 0.3 * runMean_ &&
                      pulse.machineLong != 1;
    if (like) {
        ++runCount_;
        runMean_ += (pulse.length - runMean_) / std::min(runCount_, 64);
        runSum_ += pulse.length;
        if (runCount_ == kLeaderPulses)
            reached(ReadStage::Leader, "a leader at " + secondsText(seconds(runStart_)) +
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

void BlockReader::mark(const Pulse& pulse) {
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
void BlockReader::startBlock(const Pulse& pulse) {
    const BlockKind kind = markLongs_ >= kHeaderMarkLongs ? BlockKind::Header : BlockKind::Body;
    settlePending();
    std::size_t expected = kHeaderBytes + kChecksumSize;
    if (kind == BlockKind::Body) {
        expected = kUnknownLength;
        if (header_ && header_->report.status <= BlockStatus::Merged) {
            const std::vector<std::uint8_t>& h = header_->bytes;
            constexpr auto kSize = static_cast<std::size_t>(TapeHeaderOffset::kSize);
            expected = (static_cast<std::size_t>(h[kSize + 1]) << 8 | h[kSize]) + kChecksumSize;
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

void BlockReader::beginBlock(BlockKind kind, int copy, std::size_t expected,
                             const Pulse& startPulse) {
    state_ = State::Block;
    kind_ = kind;
    copy_ = copy;
    framings_[0].start(expected, seconds(startPulse.time));
    framings_[1] = Framing{};
    alternatePending_ = true;
    reached(ReadStage::BlockBrokeOff,
            std::string("a ") + (kind == BlockKind::Header ? "header" : "body") + " at " +
                secondsText(seconds(startPulse.time)) + " that broke off");
    block(startPulse);
}

void BlockReader::block(const Pulse& pulse) {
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
        const double measured = longPulse ? pulse.length / kLongPulseInShortPulses : pulse.length;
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
BlockCopy BlockReader::chooseFraming() {
    Framing& first = framings_[0];
    Framing& second = framings_[1];
    if (!second.active)
        return std::move(first.copy);
    const auto key = [](const Framing& f) { return std::tuple(f.copy.passes(), -f.framingErrors); };
    return std::move(key(second) > key(first) ? second.copy : first.copy);
}

// The signal broke off inside a block (a drop-out, the end of the recording).
void BlockReader::breakOff(double atSeconds) {
    for (Framing& framing : framings_) {
        if (!framing.active || framing.copy.complete)
            continue;
        BlockCopy& copy = framing.copy;
        if (copy.firstErrorSeconds < 0)
            copy.firstErrorSeconds = atSeconds;
        if (copy.expected == kUnknownLength && copy.bytes.size() >= kChecksumSize) {
            // A body whose header was lost ends where the signal does; its checksum is then
            // the last two bytes, and it can still be told whether they agree.
            copy.expected = copy.bytes.size();
            copy.complete = true;
        }
    }
    endBlock(chooseFraming());
}

void BlockReader::endBlock(BlockCopy copy) {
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

void BlockReader::settlePending() {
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
        reached(pending.kind == BlockKind::Header ? ReadStage::HeaderFailed : ReadStage::BodyFailed,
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

void BlockReader::emitProgram(std::optional<SettledBlock> header,
                              std::optional<SettledBlock> body) {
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
        reached(ReadStage::BlockBrokeOff,
                "a body at " + secondsText(program.body.startSeconds) + " without its header");
    } else if (!body && program.header.status <= BlockStatus::Merged) {
        reached(
            ReadStage::HeaderWithoutBody,
            "the header at " + secondsText(program.header.startSeconds) + " with no body after it");
    }
    programs_.push_back(std::move(program));
}

// How far reading got: the furthest step, the latest of equals.
void BlockReader::reached(ReadStage stage, std::string text) {
    if (stage < howFarStage_)
        return;
    howFarStage_ = stage;
    howFar_ = std::move(text);
}

}  // namespace tonemak
