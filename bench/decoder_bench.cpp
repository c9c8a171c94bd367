// tonemak_decoder_bench: decoding six minutes of recording, as Tonemak writes it (8 bits at
// 22,050 Hz) and as a sound card records it (16 bits at 44.1 kHz, a little hiss), through the
// sound file reader and straight from samples. Each case reports how many times faster than
// real time it reads ("x_real_time"); the aim is at least 200 on one core. And the fast loader's
// signal of a 47,616-byte program at 44,100 samples a second, read back to the program.

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <span>
#include <vector>

#include "common/byte_sink.h"
#include "decoder/recording.h"
#include "fastloader/turbo_tape.h"
#include "signal/tape_signal_writer.h"
#include "support/fixed_signal_host.h"
#include "support/test_signals.h"

namespace tonemak::bench {
namespace {

constexpr double kSeconds = 360;

// Programs of 16 KB at 1200 baud, one after the other, cut at six minutes.
const testing::Audio& sixMinutes() {
    static const testing::Audio audio = [] {
        const TapeState state = testing::makeProgram(16'384, 1, "BENCH");
        const testing::Audio one = testing::wavSamples(
            testing::writerWav(state, {WaveShape::Sin, "100", "100", "1200", false}));
        testing::Audio all;
        const auto total = static_cast<std::size_t>(kSeconds * all.rate);
        while (all.samples.size() < total)
            all.samples.insert(all.samples.end(), one.samples.begin(), one.samples.end());
        all.samples.resize(total);
        return all;
    }();
    return audio;
}

// The writer's own file: 8-bit WAV at 22,050 Hz.
const std::vector<std::uint8_t>& writerFile() {
    static const std::vector<std::uint8_t> file =
        testing::soundFile(sixMinutes(), SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    return file;
}

const testing::Audio& recorded() {
    static const testing::Audio audio =
        testing::whiteNoise(testing::resample(testing::gain(sixMinutes(), -6), 44'100), 30, 7);
    return audio;
}

const std::vector<std::uint8_t>& recordedFile() {
    static const std::vector<std::uint8_t> file =
        testing::soundFile(recorded(), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return file;
}

void report(benchmark::State& state, const RecordingReport& last) {
    state.counters["x_real_time"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["programs"] = static_cast<double>(last.readablePrograms());
}

void fileCase(benchmark::State& state, const std::vector<std::uint8_t>& file) {
    RecordingReport last;
    for (auto _ : state) {
        last = decodeRecordingBytes(file, nullptr);
        benchmark::DoNotOptimize(last.programs.data());
    }
    report(state, last);
}

void BM_DecodeWriterWav22050(benchmark::State& state) {
    fileCase(state, writerFile());
}

void BM_DecodeRecordedWav44100(benchmark::State& state) {
    fileCase(state, recordedFile());
}

void BM_DecodeSamples44100(benchmark::State& state) {
    const testing::Audio& audio = recorded();
    RecordingReport last;
    for (auto _ : state) {
        RecordingDecoder decoder(audio.rate, 1);
        decoder.feed(std::span<const float>(audio.samples));
        last = decoder.finish();
        benchmark::DoNotOptimize(last.programs.data());
    }
    report(state, last);
}

struct TurboFile {
    std::vector<std::uint8_t> bytes;
    double seconds = 0;
};

const TurboFile& turboFile() {
    static const TurboFile file = [] {
        const TurboTape tape(testing::makeProgram(47'616, 2, "BENCH"), *findMachine("mz700"),
                             44'100);
        MemorySink sink;
        FixedSignalHost host;
        WavHeaderTemplate header = tape.headerTemplate();
        writeTapePlan(tape.plan(), tape.lengths(), header, host, sink);
        return TurboFile{sink.bytes(), tape.totalSeconds()};
    }();
    return file;
}

void BM_DecodeTurboWav44100(benchmark::State& state) {
    const TurboFile& file = turboFile();
    RecordingReport last;
    for (auto _ : state) {
        last = decodeRecordingBytes(file.bytes, nullptr);
        benchmark::DoNotOptimize(last.programs.data());
    }
    state.counters["x_real_time"] = benchmark::Counter(
        file.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["programs"] = static_cast<double>(last.readablePrograms());
}

BENCHMARK(BM_DecodeWriterWav22050)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeRecordedWav44100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeSamples44100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTurboWav44100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tonemak::bench

BENCHMARK_MAIN();
