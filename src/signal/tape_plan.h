#pragma once

// Names kept as the program's documents give them (src/README.md says how): ImageLength.

// A signal as a list of sections, laid down one after the other. The writer and the length
// count walk the same plan, so that they cannot drift apart. The machines' own layout is one
// plan (stockTapePlan); another layout is another plan, built of the same kinds of section.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image/tape_image.h"

namespace tonemak {

// `samples` samples at the mid level.
struct Silence {
    std::int32_t samples = 0;
};

enum class PulseKind : unsigned { Short = 0, Long = 1 };

// `count` pulses of one kind.
struct PulseRun {
    PulseKind kind = PulseKind::Short;
    std::int32_t count = 0;
};

// Runs of like pulses, one after the other: a leader and its tape mark, the gap before a copy.
struct PulseRunList {
    std::vector<PulseRun> runs;
};

// A block of bytes sent the machines' way (tape_format.h): each byte, then the checksum of the
// bytes sent and the long pulse that ends the block.
struct ByteBlock {
    std::span<const std::uint8_t> bytes;  // the bytes the block has
    // The bytes it sends: bytes.size(), or more for a block that runs off its bytes (a body whose
    // Size counts bytes of ImageLength beyond the image). The signal then breaks off before the
    // first byte missing, with subscript out of range (9) as the image's own read raises.
    std::int64_t length = 0;
    // "Data body preparation = " and the percentage before each byte. The percentage counts the
    // image's places, so that the k-th byte shows (progressFrom + k) / (progressFrom + length -
    // 1); the body's progressFrom is the place of its first byte, TapeImage::kHeaderSize.
    bool progress = false;
    std::int64_t progressFrom = 0;
    // The program's body: bodyPositions gives where the first such block's bytes begin and where
    // the last one's end.
    bool body = false;
};

// What an encoding of its own hands its pulses to.
class PulseOut {
  public:
    // The `count` pulses (1 to 32) that the low `count` bits of `bits` stand for, the highest
    // first: a long pulse for each 1, a short one for each 0.
    virtual void pulses(std::uint32_t bits, int count) = 0;

  protected:
    ~PulseOut() = default;
};

// Pulses of another encoding than the machines' own: `send` hands them over. It is called once
// for each walk of the plan (the writer's, each count), and must hand over the same pulses
// each time.
struct EncodedPulses {
    std::function<void(PulseOut&)> send;
};

// Samples laid down as they are, for an encoding with a waveform of its own (the fast loader's
// cycles of four lengths, fastloader/turbo_signal.h). They leave the pulses' carry alone, as
// silence does. The samples must outlive the plan.
struct SampleRun {
    std::span<const std::uint8_t> samples;
};

struct TapeSection {
    std::string status;  // the status text shown before the section; none when empty
    std::variant<Silence, PulseRunList, ByteBlock, EncodedPulses, SampleRun> content;
};

// The sections of a signal, in order. The writer puts the 44-byte WAV header before them and
// again at the end.
struct TapePlan {
    std::vector<TapeSection> sections;
};

// The body bytes that the image holds: ImageLength - 128, or none.
std::int64_t bodyBytesLoaded(const TapeState& state);

// The number of bytes in the body block: the Size that HED_SET stored in the header. Raises
// invalid property value (380), naming both figures, when Size is more than the body bytes
// loaded: the machine would wait for bytes that never come.
std::int64_t bodyBlockLength(const TapeState& state);

// The machines' own layout of the program in `state` (tape_format.h): silence, the header's
// leader and mark, the header block (and its copy), silence, the body's leader and mark, the
// body block (and its copy), silence; with the status texts "Space preparation", "Start pulse
// preparation", "Header preparation" and "Data body preparation" and the body's progress. The
// blocks' bytes are those of `state`'s image, which must outlive the plan. Raises 380 as
// bodyBlockLength does.
TapePlan stockTapePlan(const TapeState& state, bool copies);

}  // namespace tonemak
