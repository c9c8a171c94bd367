#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_sink.h"
#include "image/tape_image.h"
#include "signal/pulse.h"
#include "signal/wave_parameters.h"

namespace tonemak {

// The 44-byte WAV header the window builds once at start-up. Every completed write patches
// its two size fields, so from then on it carries the sizes of the last completed write.
class WavHeaderTemplate {
  public:
    WavHeaderTemplate();  // RIFF/WAVE, PCM, mono, 22,050 samples a second, 8 bits, sizes 0

    const std::array<std::uint8_t, 44>& bytes() const { return bytes_; }
    // Data chunk size = fileLength - 44, RIFF chunk size = fileLength - 8.
    void patchSizes(std::int32_t fileLength);

  private:
    std::array<std::uint8_t, 44> bytes_{};
};

// Pulse lengths in samples for a baud-rate text: short = 22,050 x (1 / (b x 1.5)), long twice
// that. Raises division by zero (11) for a rate that reads as 0 and overflow (6) when a
// length is not finite.
struct PulseLengths {
    double SamplesPerShortPulse = 0;
    double SamplesPerLongPulse = 0;
};
PulseLengths pulseLengths(std::string_view baudText);

// BasePath and ".mti" in MTI mode, else ".wav".
std::string signalOutputPath(const TapeState& state, bool mtiMode);

// The length in bytes of the file that writeTapeSignal would produce, worked out from the
// pulse arithmetic alone; for an ImageLength beyond the image, the length written before the
// write stops with subscript out of range (9). Raises overflow (6) when it would pass
// 2,147,483,647.
std::int64_t signalLength(const TapeState& state, const PulseLengths& lengths);

// Sections 1 to 10 of the cassette signal into `sink`: WAV header, silence, start pulses,
// header block, silence, start pulses, body block with a progress message per byte, silence,
// the patched WAV header, "Completion". Status texts and event processing go through `host`;
// the wave settings are read from it at the start and after every processEvents(); settings
// that do not read as numbers fail the first sample that needs them. Bytes written before a
// failure or an Interrupted are flushed to the sink; the template takes the new sizes only
// once they are written. Both ways of evaluating W write the same bytes.
void writeTapeSignal(const TapeState& state, const PulseLengths& lengths,
                     WavHeaderTemplate& headerTemplate, SignalHost& host, ByteSink& sink,
                     WEvaluation evaluation = WEvaluation::Cached);

// "Wav Out" from HED_SET to the closed file at `path`: HED_SET (overflow 6), pulse lengths
// (11, 6), the length check (6), all before the file is created or emptied; then the file
// and its sections.
void writeWavFile(TapeState& state, const HeaderFields& fields, std::string_view baudText,
                  const std::string& path, WavHeaderTemplate& headerTemplate, SignalHost& host);

}  // namespace tonemak
