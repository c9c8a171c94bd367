// The pulse carries held as whole numbers of units against the plain double arithmetic they stand
// for: two pulse lengths, either from a baud-rate text the way the writer makes them or as any two
// doubles, then a sequence of pulses of either length. At every pulse the whole-number carry and
// count must be exactly the double ones, the carry to the bit; lengths that CarryUnits does not
// take must be the ones outside its range.

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/error.h"
#include "fuzz_support.h"
#include "signal/carry_units.h"
#include "signal/pulse.h"
#include "signal/pulse_runs.h"
#include "signal/pulse_step.h"
#include "signal/tape_signal_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tonemak;
    FuzzedDataProvider in(data, size);
    double lengths[2] = {0, 0};
    if (in.ConsumeBool()) {
        try {
            const PulseLengths pulse = pulseLengths(in.ConsumeRandomLengthString(24));
            lengths[0] = pulse.SamplesPerShortPulse;
            lengths[1] = pulse.SamplesPerLongPulse;
        } catch (const Error&) {
            return 0;
        }
    } else {
        lengths[0] = in.ConsumeFloatingPoint<double>();
        lengths[1] = in.ConsumeFloatingPoint<double>();
    }

    const CarryUnits units(lengths[0], lengths[1]);
    const auto taken = [](double length) { return length >= 1 && length < 0x1p50; };
    TONEMAK_FUZZ_CHECK(
        units.usable() ==
        (taken(lengths[0]) && taken(lengths[1]) &&
         std::abs(std::ilogb(lengths[0]) - std::ilogb(lengths[1])) <= CarryUnits::kMostApart));
    if (!units.usable())
        return 0;

    double plain = 0;
    std::uint64_t whole = 0;
    while (in.remaining_bytes() > 0) {
        const auto bits = in.ConsumeIntegral<std::uint8_t>();
        for (int bit = 7; bit >= 0; --bit) {
            const unsigned lane = (bits >> bit) & 1u;
            const double sum = lengths[lane] + plain;
            const double count = std::floor(sum);
            plain = sum - count;
            const CarryUnits::Span span = units.span(lane, whole);
            whole = span.carryAfter;
            TONEMAK_FUZZ_CHECK(static_cast<double>(span.count) == count);
            TONEMAK_FUZZ_CHECK(std::bit_cast<std::uint64_t>(units.toCarry(whole)) ==
                               std::bit_cast<std::uint64_t>(plain));
            std::uint64_t back = 0;
            TONEMAK_FUZZ_CHECK(units.toUnits(plain, back) && back == whole);
        }
    }
    return 0;
}
