#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "bench.h"
#include "bench_images.h"
#include "common/byte_sink.h"
#include "common/output_file.h"
#include "common/vector_state.h"
#include "loaders/file_loader.h"
#include "signal/tape_signal_writer.h"
#include "support/file_sink.h"
#include "support/fixed_host.h"
#include "support/fixed_signal_host.h"

namespace tonemak::bench {

namespace {

constexpr std::int64_t kWavHeaderSize = 44;

const TapeState& largestState() {
    static const TapeState state = datState(largestBody(), "largest", benchFolder());
    return state;
}

WaveParameters defaultWave(WaveShape shape) {
    WaveParameters parameters;
    parameters.shape = shape;
    return parameters;
}

// Every core case runs as the command-line program runs the core, without a window: the
// window's cases before it leave the vector registers as Qt's painting left them, which would
// slow every floating-point operation of the case (vector_state.h).
void asWithoutWindow() {
    clearUpperVectorState();
}

// The floor: one sine per sample for as many samples as the conversion at `baud` writes, each
// stored as a byte, the buffer then written to a file. The phase runs through pulses of the
// short length, so the sine sees the arguments the conversion's W sees.
void floorLoop(benchmark::State& state, const std::string& baud) {
    const PulseLengths lengths = pulseLengths(baud);
    const std::int64_t samples = signalLength(largestState(), lengths) - kWavHeaderSize;
    const double step = 1.0 / lengths.SamplesPerShortPulse;
    Bytes buffer(static_cast<std::size_t>(samples));
    const std::filesystem::path path = benchFolder() / "floor.raw";
    asWithoutWindow();
    for (auto _ : state) {
        double phase = 0;
        for (std::uint8_t& byte : buffer) {
            byte = static_cast<std::uint8_t>(std::sin(phase * 6.28) * 127.0 + 128.0);
            phase += step;
            if (phase >= 1.0)
                phase -= 1.0;
        }
        FileSink file(path.string());
        file.writeAt(0, buffer);
        file.close();
    }
    if (readWholeFile(path) != buffer)
        state.SkipWithError("the floor's file differs from its buffer");
    state.counters["samples"] = static_cast<double>(samples);
    state.SetBytesProcessed(state.iterations() * samples);
}

// The byte-copy floor: the bytes the conversion at `baud` writes, from memory to a file through
// the same sink as the conversion's (writeOutputFile: a temporary file, synced to the disk and
// renamed over the destination) and in the same runs of 64 KB. With `synced` false the bytes go
// to a plain FileSink instead, for comparison: the copy alone, without the file's sync.
void byteCopy(benchmark::State& state, const std::string& baud, bool synced) {
    const Bytes signal = plainSignal(largestState(), baud, defaultWave(WaveShape::Sin));
    const std::filesystem::path path = benchFolder() / "copy.raw";
    const auto copy = [&signal](ByteSink& sink) {
        constexpr std::size_t kRun = 64 * 1024;
        for (std::size_t offset = 0; offset < signal.size(); offset += kRun) {
            const std::size_t size = std::min(kRun, signal.size() - offset);
            sink.writeAt(offset, std::span<const std::uint8_t>(signal).subspan(offset, size));
        }
    };
    asWithoutWindow();
    for (auto _ : state) {
        if (synced) {
            writeOutputFile(path.string(), std::nullopt, copy);
        } else {
            FileSink file(path.string());
            copy(file);
            file.close();
        }
    }
    if (readWholeFile(path) != signal)
        state.SkipWithError("the copy differs from its buffer");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(signal.size()));
}

// "Wav Out" of the largest image as the core runs it for the window and the command line.
void wavFile(benchmark::State& state, const std::string& baud, WaveShape shape) {
    const WaveParameters parameters = defaultWave(shape);
    const HeaderFields fields = datFields("largest", largestBody().size());
    const std::filesystem::path path = benchFolder() / "core.wav";
    TapeState tape = largestState();
    WavHeaderTemplate headerTemplate;
    asWithoutWindow();
    for (auto _ : state) {
        FixedSignalHost host(parameters);
        writeWavFile(tape, fields, baud, path.string(), headerTemplate, host);
    }
    const Bytes written = readWholeFile(path);
    if (written != plainSignal(largestState(), baud, parameters))
        state.SkipWithError("output differs from the plain path's");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(written.size()));
}

// The same with W called for every sample, for comparison: the conversion before its cache.
void wavFilePlain(benchmark::State& state, const std::string& baud, WaveShape shape) {
    const WaveParameters parameters = defaultWave(shape);
    const std::filesystem::path path = benchFolder() / "plain.wav";
    const TapeState& tape = largestState();
    WavHeaderTemplate headerTemplate;
    asWithoutWindow();
    for (auto _ : state) {
        FixedSignalHost host(parameters);
        const PulseLengths lengths = pulseLengths(baud);
        signalLength(tape, lengths);
        FileSink file(path.string());
        writeTapeSignal(tape, lengths, headerTemplate, host, file, WEvaluation::EverySample);
        file.close();
    }
    const Bytes written = readWholeFile(path);
    if (written != plainSignal(largestState(), baud, parameters))
        state.SkipWithError("output differs from the plain path's");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(written.size()));
}

// A ".hex" drop through the core alone, with a host that does nothing with its events.
void hexLoadCore(benchmark::State& state, std::size_t bodySize) {
    const Bytes body = bodyOf(bodySize);
    const std::filesystem::path path = benchFolder() / ("core" + std::to_string(bodySize) + ".hex");
    writeWholeFile(path, hexTextOf(body));
    TapeState tape;
    asWithoutWindow();
    for (auto _ : state) {
        FixedHost host;
        tape = loadFile(path.string(), tape, host).value().state;
    }
    if (!loadedBody(tape, body))
        state.SkipWithError("the image differs from the HEX file's bytes");
}

}  // namespace

void registerCoreBenchmarks() {
    for (const char* baud : {"2000", "1200"}) {
        benchmark::RegisterBenchmark((std::string(kFloor) + "/" + baud).c_str(), floorLoop,
                                     std::string(baud))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const char* baud : {"2000", "1200"}) {
        benchmark::RegisterBenchmark((std::string(kByteCopy) + "/" + baud).c_str(), byteCopy,
                                     std::string(baud), true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string(kByteCopy) + "Unsynced/" + baud).c_str(),
                                     byteCopy, std::string(baud), false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const struct {
        const char* name;
        WaveShape shape;
    } shapes[] = {{"Sin", WaveShape::Sin}, {"Square", WaveShape::Square}};
    for (const char* baud : {"2000", "1200"}) {
        for (const auto& shape : shapes) {
            const std::string suffix = std::string("/") + shape.name + "/" + baud;
            benchmark::RegisterBenchmark((kWavFile + suffix).c_str(), wavFile, std::string(baud),
                                         shape.shape)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    // Rates whose carries seldom or never bring a pulse's phases back, for comparison.
    for (const char* baud : {"1500", "1633.33333333333"}) {
        benchmark::RegisterBenchmark((std::string(kWavFile) + "/Sin/" + baud).c_str(), wavFile,
                                     std::string(baud), WaveShape::Sin)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const auto& shape : shapes) {
        const std::string suffix = std::string("/") + shape.name + "/2000";
        benchmark::RegisterBenchmark(("WavFileEverySample" + suffix).c_str(), wavFilePlain,
                                     std::string("2000"), shape.shape)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const std::size_t size : kHexBodySizes) {
        benchmark::RegisterBenchmark(("HexLoadCore/" + std::to_string(size)).c_str(), hexLoadCore,
                                     size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

}  // namespace tonemak::bench
