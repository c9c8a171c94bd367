#include "decoder/turbo_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>
#include <utility>

#include "fastloader/loader_image.h"
#include "fastloader/turbo_signal.h"
#include "image/tape_image.h"

namespace tonemak {

namespace {

// A leader cycle lasts between these: the writer's shortest cycle at either rate, slowed or
// hurried by a good deal more than any player does, and well short of the machines' own
// short pulse, so that a stock leader is not taken for one.
constexpr double kShortestLeaderCycle = 50e-6;
constexpr double kLongestLeaderCycle = 330e-6;
// Cycles that must agree before the leader is taken, and those it must have in all.
constexpr int kLockCycles = 32;
constexpr int kLeastLeaderCycles = 64;
// The calibration run's first cycles are let go while the tape settles after the change; of
// the rest, at least half the run must be there.
constexpr int kSettlingCycles = 8;
constexpr int kLeastCalibrationCycles = kCalibrationCycles / 2;
// A cycle this long is a silence: the turbo part ends there once its blocks are in.
constexpr double kSilenceCycle = 0.010;
// So many cycles in a row of no length the encoding has end it too: another signal follows.
constexpr int kForeignRun = 64;
// How far, in symbols, the start of a block is looked for either side of where it should be,
// when the block before it lost or gained cycles.
constexpr std::ptrdiff_t kResyncWindow = 256;
constexpr std::uint8_t kNoSymbol = 4;
constexpr std::size_t kSymbolsPerByte = 4;
// The filler's symbols before the sync that must be there to take a place for a block's start.
constexpr std::size_t kFillerSeen = 4;

std::size_t blockSymbols(std::size_t bytes) {
    return (bytes + 2) * kSymbolsPerByte;
}

}  // namespace

std::size_t TurboPart::passedBlocks() const {
    return static_cast<std::size_t>(
        std::count_if(blocks.begin(), blocks.end(), [](const TurboBlock& b) { return b.passed; }));
}

// The cycles of one kind of edge, through leader, calibration and blocks.
class TurboReader::Cycles {
  public:
    Cycles(double sampleRate, bool rising)
        : rate_(sampleRate),
          rising_(rising),
          shortest_(kShortestLeaderCycle * sampleRate),
          longest_(kLongestLeaderCycle * sampleRate) {}

    void push(const Edge& edge) {
        if (edge.rising != rising_)
            return;
        if (have_)
            cycle(last_, edge.time - last_);
        last_ = edge.time;
        have_ = true;
    }

    void finish() {
        if (state_ == State::Data)
            endData();
        state_ = State::Seek;
    }

    std::vector<TurboPart>& readings() { return readings_; }

  private:
    enum class State { Seek, Leader, Calibration, Data };

    void cycle(double start, double length) {
        switch (state_) {
            case State::Seek:
                seek(start, length);
                break;
            case State::Leader:
                leader(start, length);
                break;
            case State::Calibration:
                calibration(start, length);
                break;
            case State::Data:
                data(start, length);
                break;
        }
    }

    void seek(double start, double length) {
        if (length < shortest_ || length >= longest_) {
            lockCount_ = 0;
            return;
        }
        if (lockCount_ == 0 || std::fabs(length - lockFirst_) > lockFirst_ / 4) {
            lockFirst_ = length;
            lockStart_ = start;
            lockSum_ = 0;
            lockCount_ = 0;
        }
        lockSum_ += length;
        if (++lockCount_ < kLockCycles)
            return;
        state_ = State::Leader;
        mean_ = lockSum_ / lockCount_;
        leaderCount_ = lockCount_;
        lockCount_ = 0;
    }

    void restart() {
        state_ = State::Seek;
        lockCount_ = 0;
    }

    void leader(double start, double length) {
        if (length >= mean_ * 1.5 && leaderCount_ >= kLeastLeaderCycles) {
            state_ = State::Calibration;
            calSum_ = 0;
            calCount_ = 0;
            calSeen_ = 1;
            return;
        }
        if (length < mean_ * 0.75 || length >= mean_ * 1.5) {
            restart();
            seek(start, length);
            return;
        }
        // Follows the last few dozen cycles, so that the length is the one just before the run.
        mean_ += (length - mean_) / 32;
        ++leaderCount_;
    }

    void calibration(double start, double length) {
        if (length >= mean_ * 1.5 && length < mean_ * 3) {
            if (++calSeen_ > kSettlingCycles) {
                calSum_ += length;
                ++calCount_;
            }
            return;
        }
        const double s3 = calCount_ > 0 ? calSum_ / calCount_ : 0;
        if (length >= mean_ * 1.5 || calCount_ < kLeastCalibrationCycles || s3 < mean_ * 1.3) {
            restart();
            seek(start, length);
            return;
        }
        // The four lengths are evenly spaced: each threshold halfway between two of them.
        s0_ = mean_;
        step_ = (s3 - mean_) / 3;
        state_ = State::Data;
        dataStart_ = start;
        leaderSeconds_ = lockStart_ / rate_;
        symbols_.clear();
        offsets_.clear();
        margins_ = 0;
        foreign_ = 0;
        expected_ = 0;
        headerLooked_ = false;
        data(start, length);
    }

    void data(double start, double length) {
        if (length >= kSilenceCycle * rate_ &&
            (!headerLooked_ || expected_ == 0 || symbols_.size() + 64 >= expected_)) {
            endData();
            return;
        }
        const double position = (length - s0_) / step_;
        std::uint8_t symbol = kNoSymbol;
        if (position > -2 && position < 5) {
            const double nearest = std::clamp(std::round(position), 0.0, 3.0);
            symbol = static_cast<std::uint8_t>(nearest);
            margins_ += std::clamp(1 - 2 * std::fabs(position - nearest), 0.0, 1.0);
        }
        symbols_.push_back(symbol);
        offsets_.push_back(static_cast<float>(start - dataStart_));
        foreign_ = symbol == kNoSymbol ? foreign_ + 1 : 0;
        if (!headerLooked_ && symbols_.size() >= 128) {
            headerLooked_ = true;
            if (const auto header = findHeader())
                expected_ = header->first + blockSymbols(kFirstBlockBytes) +
                            programSymbols(header->second.size);
        }
        if (foreign_ >= kForeignRun || (expected_ > 0 && symbols_.size() >= expected_ + 512))
            endData();
    }

    struct Header {
        std::uint16_t loadAdr = 0;
        std::uint16_t size = 0;
        std::uint16_t execAdr = 0;
    };

    // The symbols of the program's blocks, each with its filler and sync.
    static std::size_t programSymbols(std::size_t size) {
        std::size_t total = 0;
        for (std::size_t at = 0; at < size; at += kBlockBytes)
            total += kFillerCycles + 1 + blockSymbols(std::min(kBlockBytes, size - at));
        return total;
    }

    // Whether a block's first symbol could be at `at`: a sync just before it, filler before that.
    bool syncBefore(std::size_t at) const {
        if (at < kFillerSeen + 1 || at > symbols_.size() || symbols_[at - 1] != 3)
            return false;
        for (std::size_t i = at - kFillerSeen - 1; i < at - 1; ++i)
            if (symbols_[i] != 0)
                return false;
        return true;
    }

    // The `count` bytes of a block at `at` and whether they and their sum are all there and
    // agree.
    bool readBlock(std::size_t at, std::size_t count, std::vector<std::uint8_t>& bytes) const {
        bytes.assign(count, 0);
        bool whole = true;
        unsigned check = 0;
        unsigned sum = 0;
        for (std::size_t i = 0; i < count + 2; ++i) {
            unsigned byte = 0;
            for (std::size_t k = 0; k < kSymbolsPerByte; ++k) {
                const std::size_t p = at + i * kSymbolsPerByte + k;
                const std::uint8_t symbol = p < symbols_.size() ? symbols_[p] : kNoSymbol;
                whole = whole && symbol != kNoSymbol;
                byte = byte << 2 | (symbol & 3u);
            }
            if (i < count) {
                bytes[i] = static_cast<std::uint8_t>(byte);
                sum += byte;
            } else {
                check = check << 8 | byte;
            }
        }
        return whole && (sum & 0xFFFF) == check;
    }

    std::optional<std::pair<std::size_t, Header>> findHeader() const {
        std::vector<std::uint8_t> bytes;
        for (std::size_t at = 1; at < std::min<std::size_t>(symbols_.size(), 96); ++at) {
            if (!syncBefore(at) || !readBlock(at, kFirstBlockBytes, bytes))
                continue;
            const auto word = [&bytes](std::size_t i) {
                return static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8);
            };
            return std::pair{at, Header{word(0), word(2), word(4)}};
        }
        return std::nullopt;
    }

    double secondsAt(std::size_t at) const {
        if (offsets_.empty())
            return dataStart_ / rate_;
        return (dataStart_ + offsets_[std::min(at, offsets_.size() - 1)]) / rate_;
    }

    // The part read, and its cycles let go: a long program's would otherwise stay held.
    void endData() {
        readPart();
        symbols_ = {};
        offsets_ = {};
    }

    // The blocks, each looked for where the one before it ends; where that one lost or gained
    // cycles, at the nearest place near there whose block passes.
    void readPart() {
        state_ = State::Seek;
        lockCount_ = 0;
        TurboPart reading;
        reading.startSeconds = leaderSeconds_;
        reading.endSeconds = secondsAt(symbols_.size());
        reading.meanMargin = symbols_.empty() ? 0 : margins_ / static_cast<double>(symbols_.size());
        const auto header = findHeader();
        if (!header) {
            std::size_t at = 1;
            while (at < symbols_.size() && !syncBefore(at)) ++at;
            reading.blocks.push_back({secondsAt(at), kFirstBlockBytes, false});
            readings_.push_back(std::move(reading));
            return;
        }
        reading.headerPassed = true;
        reading.loadAdr = header->second.loadAdr;
        reading.size = header->second.size;
        reading.execAdr = header->second.execAdr;
        reading.blocks.push_back({secondsAt(header->first), kFirstBlockBytes, true});
        reading.body.reserve(reading.size);
        std::size_t end = header->first + blockSymbols(kFirstBlockBytes);
        std::vector<std::uint8_t> bytes;
        for (std::size_t done = 0; done < reading.size; done += kBlockBytes) {
            const std::size_t count = std::min<std::size_t>(kBlockBytes, reading.size - done);
            const std::size_t expected = end + kFillerCycles + 1;
            std::size_t at = expected;
            bool passed = readBlock(at, count, bytes);
            for (std::ptrdiff_t d = 1; !passed && d <= kResyncWindow; ++d) {
                for (const std::ptrdiff_t sign : {-1, 1}) {
                    const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(expected) + sign * d;
                    if (c <= 0 || !syncBefore(static_cast<std::size_t>(c)))
                        continue;
                    if (readBlock(static_cast<std::size_t>(c), count, bytes)) {
                        at = static_cast<std::size_t>(c);
                        passed = true;
                        break;
                    }
                }
            }
            if (!passed)
                readBlock(at, count, bytes);
            reading.blocks.push_back({secondsAt(at), count, passed});
            reading.body.insert(reading.body.end(), bytes.begin(), bytes.end());
            end = at + blockSymbols(count);
        }
        readings_.push_back(std::move(reading));
    }

    double rate_;
    bool rising_;
    double shortest_;
    double longest_;
    bool have_ = false;
    double last_ = 0;
    State state_ = State::Seek;

    double lockFirst_ = 0;
    double lockStart_ = 0;
    double lockSum_ = 0;
    int lockCount_ = 0;
    double mean_ = 0;
    int leaderCount_ = 0;
    double calSum_ = 0;
    int calCount_ = 0;
    int calSeen_ = 0;

    double s0_ = 0;
    double step_ = 1;
    double dataStart_ = 0;
    double leaderSeconds_ = 0;
    std::vector<std::uint8_t> symbols_;
    std::vector<float> offsets_;  // of each cycle's start from the first, in samples
    double margins_ = 0;
    int foreign_ = 0;
    std::size_t expected_ = 0;  // symbols to the last block's end, once the first is read
    bool headerLooked_ = false;

    std::vector<TurboPart> readings_;
};

TurboReader::TurboReader(double sampleRate) {
    kinds_.emplace_back(sampleRate, true);
    kinds_.emplace_back(sampleRate, false);
}

TurboReader::~TurboReader() = default;

void TurboReader::push(const Edge& edge) {
    for (Cycles& kind : kinds_) kind.push(edge);
}

void TurboReader::finish() {
    for (Cycles& kind : kinds_) kind.finish();
}

std::vector<TurboPart> TurboReader::takeReadings() {
    std::vector<TurboPart> all;
    for (Cycles& kind : kinds_) {
        for (TurboPart& r : kind.readings()) all.push_back(std::move(r));
        kind.readings().clear();
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.startSeconds < b.startSeconds; });
    return all;
}

bool isFastLoaderFile(std::span<const std::uint8_t> image) {
    const LoaderImage& loader = loaderImage();
    const std::size_t header = TapeImage::kHeaderSize;
    if (image.size() < header + loader.code.size())
        return false;
    const auto word = [&image](std::size_t at) {
        return static_cast<unsigned>(image[at] | image[at + 1] << 8);
    };
    const auto field = [&word](std::int64_t offset) {
        return word(static_cast<std::size_t>(offset));
    };
    const unsigned base = field(TapeHeaderOffset::kLoadAdr);
    if (image[0] != 0x01 || field(TapeHeaderOffset::kSize) != loader.code.size() ||
        field(TapeHeaderOffset::kExecAdr) != base)
        return false;
    // The loader's bytes as the writer places them: its addresses moved by where it goes, the
    // monitor's return and the table's page as the machine and the program have them.
    std::vector<bool> placed(loader.code.size(), false);
    const auto body = image.subspan(header, loader.code.size());
    for (std::uint16_t at : loader.relocations) {
        const unsigned moved =
            (static_cast<unsigned>(loader.code[at] | loader.code[at + 1u] << 8) + base) & 0xFFFF;
        if (word(header + at) != moved)
            return false;
        placed[at] = placed[at + 1u] = true;
    }
    placed[loader.monitorReturn] = placed[loader.monitorReturn + 1u] = true;
    for (std::uint16_t at : loader.tablePage) placed[at] = true;
    for (std::size_t i = 0; i < body.size(); ++i)
        if (!placed[i] && body[i] != loader.code[i])
            return false;
    return true;
}

namespace {

double programStart(const DecodedProgram& p) {
    return p.header.status != BlockStatus::Missing ? p.header.startSeconds : p.body.startSeconds;
}

DecodedProgram turboProgram(const DecodedProgram& loader, const TurboPart* reading) {
    DecodedProgram program;
    program.header = loader.header;
    program.baudRate = loader.baudRate;
    program.channel = loader.channel;
    program.fastLoader = true;
    program.image.assign(loader.image.begin(), loader.image.begin() + TapeImage::kHeaderSize);
    const auto putWord = [&program](std::int64_t at, unsigned value) {
        program.image[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF);
        program.image[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    putWord(TapeHeaderOffset::kSize, reading && reading->headerPassed ? reading->size : 0);
    putWord(TapeHeaderOffset::kLoadAdr, reading && reading->headerPassed ? reading->loadAdr : 0);
    putWord(TapeHeaderOffset::kExecAdr, reading && reading->headerPassed ? reading->execAdr : 0);
    if (reading == nullptr) {
        program.body.status = BlockStatus::Missing;
        return program;
    }
    program.image.insert(program.image.end(), reading->body.begin(), reading->body.end());
    program.turboBlocks = reading->blocks;
    const bool passed = reading->passedBlocks() == reading->blocks.size();
    program.body.status = passed ? BlockStatus::Clean : BlockStatus::Failed;
    program.body.copiesRead = 1;
    program.body.startSeconds = reading->blocks.front().startSeconds;
    program.body.meanMargin = reading->meanMargin;
    for (const TurboBlock& block : reading->blocks)
        if (!block.passed)
            program.body.failedAtSeconds.push_back(block.startSeconds);
    return program;
}

bool betterReading(const TurboPart& a, const TurboPart& b) {
    return std::tuple(a.headerPassed, a.passedBlocks(), a.meanMargin) >
           std::tuple(b.headerPassed, b.passedBlocks(), b.meanMargin);
}

}  // namespace

std::vector<DecodedProgram> withFastLoaderPrograms(std::vector<DecodedProgram> programs,
                                                   std::vector<TurboPart> readings) {
    if (readings.empty() && programs.empty())
        return programs;
    // The machines' format read into a turbo part is no program of the tape.
    const auto insideTurbo = [&readings](const DecodedProgram& p) {
        const double start = programStart(p);
        return std::any_of(readings.begin(), readings.end(), [start](const TurboPart& r) {
            return start >= r.startSeconds && start <= r.endSeconds;
        });
    };
    std::erase_if(programs, insideTurbo);
    std::vector<DecodedProgram> result;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        DecodedProgram& p = programs[i];
        if (p.body.status > BlockStatus::Merged || !isFastLoaderFile(p.image)) {
            result.push_back(std::move(p));
            continue;
        }
        const double next = i + 1 < programs.size() ? programStart(programs[i + 1])
                                                    : std::numeric_limits<double>::infinity();
        const TurboPart* best = nullptr;
        for (const TurboPart& r : readings) {
            if (r.startSeconds > p.body.startSeconds && r.startSeconds < next &&
                (best == nullptr || betterReading(r, *best)))
                best = &r;
        }
        result.push_back(turboProgram(p, best));
    }
    return result;
}

TurboReading readTurboSignal(std::span<const float> samples, double sampleRate) {
    EdgeDetector detector(sampleRate, 1, 0.12);
    TurboReader reader(sampleRate);
    for (float sample : samples)
        detector.push(sample, [&reader](const Edge& e) { reader.push(e); });
    reader.finish();
    std::vector<TurboPart> parts = reader.takeReadings();
    TurboReading reading;
    if (parts.empty()) {
        reading.failure = "no fast loader's leader found";
        return reading;
    }
    // Of the two kinds of edge, the one that read the first part best.
    const TurboPart* best = &parts.front();
    for (const TurboPart& part : parts)
        if (part.startSeconds < parts.front().endSeconds && betterReading(part, *best))
            best = &part;
    reading.found = true;
    const std::size_t count = best->blocks.size() - 1;
    for (std::size_t i = 0; i <= count; ++i) {
        if (best->blocks[i].passed)
            continue;
        char text[160];
        if (i == 0) {
            std::snprintf(text, sizeof text,
                          "the first block of the fast loader's signal (LoadAdr, Size and "
                          "ExecAdr) failed its sum at %.2f s",
                          best->blocks[i].startSeconds);
        } else {
            std::snprintf(text, sizeof text,
                          "block %zu of %zu of the fast loader's signal failed its sum at %.2f s",
                          i, count, best->blocks[i].startSeconds);
        }
        reading.failure = text;
        return reading;
    }
    reading.ok = true;
    reading.loadAdr = best->loadAdr;
    reading.execAdr = best->execAdr;
    reading.body = best->body;
    return reading;
}

}  // namespace tonemak
