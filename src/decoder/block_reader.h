#pragma once

// The second stage of the decoder: pulses to blocks, blocks to programs. A reader sees one
// stream of pulses (one kind of edge of one lane) and knows nothing of samples.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoder/block_copy.h"
#include "decoder/edge_detector.h"
#include "decoder/tape_decoder.h"

namespace tonemak {

enum class BlockKind { Header, Body };

// How far a reader got, each step further along the tape than the one before it: what a
// recording that gave no program is told by.
enum class ReadStage {
    NoLeader,           // "no leader found"
    Leader,             // a leader with no tape mark after it
    BlockBrokeOff,      // a block that broke off, or a body read without its header
    HeaderFailed,       // a header that failed its checksum
    HeaderWithoutBody,  // a header that passed, with no body after it
    BodyFailed,         // a body that failed its checksum
};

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

    void start(std::size_t expected, double startSeconds);
    void push(const Pulse& pulse, bool longPulse, double m, double sampleRate);
};

// Reads blocks from one stream of pulses: leader, tape mark, bytes, checksum, copy. Pulses
// go in one at a time, in the sample units of `sampleRate`; programs come out in tape order.
class BlockReader {
  public:
    // `machine`: the pulses come decided (Pulse::machineLong), as a monitor reads them.
    BlockReader(double sampleRate, bool machine);

    void push(Pulse pulse);
    // The end of the recording, at `endSeconds`: a block still open breaks off there.
    void finish(double endSeconds);

    std::vector<DecodedProgram>& programs() { return programs_; }
    const std::string& progressText() const { return howFar_; }
    ReadStage progress() const { return howFarStage_; }
    // The summed margins of every block pulse read: which of several readers read surest.
    double quality() const { return quality_; }
    int okBlocks() const { return okBlocks_; }

  private:
    enum class State { Seek, Mark, Block };

    struct Pending {
        BlockKind kind;
        BlockCopy first;
        std::optional<BlockCopy> second;
    };

    double seconds(double samples) const { return samples / sampleRate_; }
    bool isLong(const Pulse& pulse) const;
    double margin(const Pulse& pulse) const;
    bool broken(const Pulse& pulse) const;

    void restartRun(const Pulse& pulse);
    void seek(const Pulse& pulse);
    void mark(const Pulse& pulse);
    void startBlock(const Pulse& pulse);
    void beginBlock(BlockKind kind, int copy, std::size_t expected, const Pulse& startPulse);
    void block(const Pulse& pulse);
    BlockCopy chooseFraming();
    void breakOff(double atSeconds);
    void endBlock(BlockCopy copy);
    void settlePending();
    void emitProgram(std::optional<SettledBlock> header, std::optional<SettledBlock> body);
    void reached(ReadStage stage, std::string text);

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
    ReadStage howFarStage_ = ReadStage::NoLeader;
    double quality_ = 0;
    int okBlocks_ = 0;
};

}  // namespace tonemak
