#pragma once

// Recordings for the decoder's tests and benchmarks: the writer's own signal for an image of
// our own making, the same with a copy of each block, and the things that happen to a signal
// on its way through cables, recorders and sound cards. Everything is seeded and plain, so
// that a failing row fails the same way every time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/tape_image.h"
#include "signal/wave_parameters.h"

namespace tonemak::testing {

// A program image: header fields Type 01, the name, Size = body length, LoadAdr 1200,
// ExecAdr 1200 (through HED_SET), then a body of seeded random bytes.
TapeState makeProgram(std::size_t bodyLength, std::uint32_t seed, const std::string& name = "TEST");

// The bytes an image stands for on tape: the 128 header bytes and the body.
std::vector<std::uint8_t> imageBytes(const TapeState& state);

struct SignalSettings {
    WaveShape shape = WaveShape::Sin;
    std::string volume = "100";
    std::string cutLevel = "100";
    std::string baud = "2000";
    bool copies = false;  // each block followed by its copy
};

// The WAV file the tape signal writer makes of the image (8 bits, 22,050 Hz).
std::vector<std::uint8_t> writerWav(const TapeState& state, const SignalSettings& settings);

// Mono samples, full scale -1 to 1, at a sample rate.
struct Audio {
    std::vector<float> samples;
    double rate = 22'050;
};

// The samples of an 8-bit WAV file as the writer makes it.
Audio wavSamples(const std::vector<std::uint8_t>& wav);

// Several images one after the other, as a recorder would hold them, with a copy of each block
// after 256 short pulses when `copies` is set: the writer's layout and timing (silence, 22,000
// short, 40 long, 41 short, header, checksum, long; silence, 11,000 short, 20 long, 21 short, body,
// checksum, long; silence), sine pulses at 22,050 Hz. `damage` makes the pulse of one bit
// of chosen bytes ambiguous: its length is moved towards the threshold by `amount` (0 leaves
// it, 1 puts it on it, more takes it past it), so that a copy fails while the other is sound;
// or it sends another value in the byte's place.
struct Damage {
    int program = 0;
    bool body = false;  // else the header
    int copy = 0;       // 0 the first copy, 1 the second
    std::size_t byte = 0;
    double amount = 1.3;  // past the threshold: the bit reads wrong, and its pulse is unsure
    int bit = 7;          // the first bit sent
    int value = -1;       // when 0 to 255, the copy carries this byte instead, sent cleanly
};
// Where, in seconds, the blocks of a program lie in tapeWithCopies' recording: the start and
// the end of each copy of the header and of the body.
struct BlockTimes {
    double headerStart[2] = {};
    double headerEnd[2] = {};
    double bodyStart[2] = {};
    double bodyEnd[2] = {};
};
// The tape layout here (leaders, marks, gaps, the checksum) is these tests' own description,
// kept apart from signal/tape_format.h on purpose: a recording made from the code's own table
// would agree with any mistake in it, and the decoder's tests would not see it.
//
// The lengths of the runs between the blocks: the writer's, or shorter ones for a recording
// that has to be small (a leader of a few hundred pulses still reads).
// `machineLong`: as the machines' own recorders write it, one long pulse between the tape mark
// (or the 256 short pulses before a copy) and the first byte, where the writer has a short one.
struct TapeLayout {
    int headerLeader = 22'000;
    int bodyLeader = 11'000;
    double silenceSeconds = 1;
    bool machineLong = false;
};
Audio tapeWithCopies(const std::vector<TapeState>& programs, double baud, bool copies,
                     const std::vector<Damage>& damage = {},
                     std::vector<BlockTimes>* times = nullptr, const TapeLayout& layout = {});

// Degradations. Each returns a new recording.
Audio gain(Audio audio, double decibels);  // clipped to full scale
Audio invert(Audio audio);
Audio dcOffset(Audio audio, double fraction);                           // of full scale, clipped
Audio whiteNoise(Audio audio, double snrDecibels, std::uint32_t seed);  // against the pulses' RMS
Audio lowPass(Audio audio, double hertz);                               // two-pole Butterworth
Audio highPass(Audio audio, double hertz);
Audio resample(const Audio& audio, double rate);               // windowed sinc
Audio speed(const Audio& audio, double factor);                // 1.08 plays 8 % fast
Audio wow(const Audio& audio, double depth, double hertz);     // speed 1 +- depth, slowly
Audio dropOut(Audio audio, double atSeconds, double seconds);  // silence in place of the signal

// 16-bit samples of a recording, rounded and clipped.
std::vector<std::int16_t> toInt16(const Audio& audio);

// A sound file of the recording made through libsndfile: `format` is an SF_FORMAT_* value
// (container | encoding).
std::vector<std::uint8_t> soundFile(const Audio& audio, int format, int channels = 1,
                                    const Audio* second = nullptr);

}  // namespace tonemak::testing
