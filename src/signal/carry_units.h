#pragma once

// Inside the signal room: the carries of the copying loop as whole numbers.

#include <cmath>
#include <cstdint>

namespace tonemak {

// PulseStep::span for the two lengths of a writer, to the bit, with each carry held as a whole
// number of units: 2^-fraction, the spacing of the doubles at the shorter length. A carry
// handed on from +0 is always such a whole number, since the sum it is cut from is a double no
// finer than that. The double sum's one rounding, to the nearest double and to even on a tie,
// is then done on the whole numbers, where a sum that lies beyond the next power of two rounds
// to twice the spacing of the one below it. Whole-number steps wait less on one another than
// the double ones, and each pulse's carry waits on the one before.
class CarryUnits {
  public:
    struct Span {
        std::uint64_t count;
        std::uint64_t carryAfter;  // in units
    };

    // Usable when both lengths are from 1 to below 2^50 (PulseStep's short way), their powers of
    // two at most kMostApart apart (the writer's are one apart).
    CarryUnits(double shortLength, double longLength);
    static constexpr int kMostApart = 8;
    bool usable() const { return usable_; }

    // The carry in units, when it is a whole number of them from +0 to below 1.
    bool toUnits(double carry, std::uint64_t& units) const {
        if (!(carry >= 0 && carry < 1) || std::signbit(carry))
            return false;
        const double scaled = carry * one_;
        const auto whole = static_cast<std::int64_t>(scaled);
        units = static_cast<std::uint64_t>(whole);
        return static_cast<double>(whole) == scaled;
    }
    // lane 0 the short length, 1 the long; `carry` below 1 in units.
    Span span(unsigned lane, std::uint64_t carry) const {
        const Lane& l = lanes_[lane];
        const std::uint64_t sum = l.length + carry;  // exact
        // All ones for a sum beyond the boundary, by arithmetic: GCC would make a comparison a
        // branch, guessed wrong as often as the carries fall either side.
        const auto high =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(l.boundary - 1 - sum) >> 63);
        const std::uint64_t shift = l.shift + (high & 1);
        const std::uint64_t tie = l.tie | (high & 1);
        const std::uint64_t bias = l.biasLow + (high & l.biasStep);
        // Round to a multiple of 2^shift, to the nearest and to the even one on a tie.
        const std::uint64_t rounded = ((sum + bias + ((sum >> shift) & tie)) >> shift) << shift;
        return {rounded >> fraction_, rounded & (one64_ - 1)};
    }
    // Exact: below 2^52 units, and the unit a power of two.
    double toCarry(std::uint64_t units) const {
        return static_cast<double>(static_cast<std::int64_t>(units)) * unit_;
    }

  private:
    struct Lane {
        std::uint64_t length = 0;    // in units, exact
        std::uint64_t boundary = 0;  // the power of two above the length, in units
        std::uint64_t shift = 0;     // log2 of the spacing of the doubles at the length, in units
        std::uint64_t tie = 0;       // 1 where that spacing is more than one unit
        std::uint64_t biasLow = 0;   // half that spacing less one, or 0
        std::uint64_t biasStep = 0;  // what beyond the boundary adds to it
    };

    bool usable_ = false;
    unsigned fraction_ = 0;
    double unit_ = 0;
    double one_ = 0;  // 1 in units
    std::uint64_t one64_ = 0;
    Lane lanes_[2];
};

}  // namespace tonemak
