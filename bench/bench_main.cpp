// tonemak_bench: the conversion, the window's "Wav Out" and the HEX load against the floors of
// one sine per sample and of a plain copy of the bytes, with the targets worked out as ratios of
// the same run.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bench.h"

#ifdef TONEMAK_BENCH_WINDOW
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "window/event_loop.h"
#endif

namespace tonemak::bench {
namespace {

// The console output as usual, and the seconds per iteration of every case kept by name.
class TargetReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that a saved run reads cleanly.
    TargetReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Iteration)
                seconds_[run.run_name.function_name].push_back(seconds);
            else if (run.aggregate_name == "median")
                medians_[run.run_name.function_name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median over repetitions; negative when the case did not run.
    double seconds(const std::string& name) const {
        const auto median = medians_.find(name);
        if (median != medians_.end())
            return median->second;
        const auto found = seconds_.find(name);
        if (found == seconds_.end())
            return -1;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    // One line a target: the two cases, their ratio and whether it is within the limit.
    bool printTargets() {
        std::ostream& out = GetOutputStream();
        char line[256];
        struct Target {
            const char* what;
            std::string measured;
            std::string base;
            double limit;
            bool binding = true;  // false: a figure for comparison, not a target
        };
        const std::string wav = std::string(kWavFile) + "/";
        const std::string copy = std::string(kByteCopy) + "/";
        const Target targets[] = {
            {"core conversion / floor", wav + "Sin/2000", std::string(kFloor) + "/2000", 1.0},
            {"core Sin 2000 / byte copy", wav + "Sin/2000", copy + "2000", 2.0},
            {"core Square 2000 / copy", wav + "Square/2000", copy + "2000", 2.0},
            {"core Sin 1200 / byte copy", wav + "Sin/1200", copy + "1200", 2.0},
            {"core Square 1200 / copy", wav + "Square/1200", copy + "1200", 2.0},
            {"core Sin 2000 / unsynced", wav + "Sin/2000", std::string(kByteCopy) + "Unsynced/2000",
             2.0, false},
            {"core Sin 1200 / unsynced", wav + "Sin/1200", std::string(kByteCopy) + "Unsynced/1200",
             2.0, false},
            {"window Wav Out / floor", std::string(kWindowWavOut) + "/Sin/2000",
             std::string(kFloor) + "/2000", 1.0},
            {"HEX load 64 KB / 8 KB", std::string(kWindowHexLoad) + "/64437",
             std::string(kWindowHexLoad) + "/8192", 10.0},
            {"core HEX 64 KB / 8 KB", "HexLoadCore/64437", "HexLoadCore/8192", 10.0, false},
            // The window's two with its Host paced as proposed (window_bench.cpp).
            {"paced Wav Out / floor", std::string(kWindowWavOut) + "Paced/Sin/2000",
             std::string(kFloor) + "/2000", 2.0, false},
            {"paced HEX 64 KB / 8 KB", std::string(kWindowHexLoad) + "Paced/64437",
             std::string(kWindowHexLoad) + "Paced/8192", 10.0, false},
        };
        bool allMet = true;
        out << "\nTargets (ratios of this run):\n";
        for (const Target& target : targets) {
            const double measured = seconds(target.measured);
            const double base = seconds(target.base);
            if (measured < 0 || base <= 0) {
                std::snprintf(line, sizeof line, "  %-26s not measured (%s, %s)\n", target.what,
                              target.measured.c_str(), target.base.c_str());
                out << line;
                continue;
            }
            const double ratio = measured / base;
            const bool met = ratio <= target.limit;
            allMet = allMet && (met || !target.binding);
            if (target.binding) {
                std::snprintf(line, sizeof line,
                              "  %-26s %7.3f  (limit %.1f: %s)  %.1f ms / %.1f ms\n", target.what,
                              ratio, target.limit, met ? "met" : "MISSED", measured * 1e3,
                              base * 1e3);
            } else {
                std::snprintf(line, sizeof line,
                              "  %-26s %7.3f  (for comparison)  %.1f ms / %.1f ms\n", target.what,
                              ratio, measured * 1e3, base * 1e3);
            }
            out << line;
        }
        out << "  tonemak-cli peak memory: bench/peak_memory.sh\n";
        out.flush();
        return allMet;
    }

  private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, double> medians_;  // from --benchmark_report_aggregates_only runs
};

}  // namespace
}  // namespace tonemak::bench

#ifdef TONEMAK_BENCH_WINDOW
namespace {

// The offscreen platform says at every window shown that it cannot pass size hints on; that
// line would only break up the table.
QtMessageHandler qtDefaultHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    qtDefaultHandler(type, context, message);
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef TONEMAK_BENCH_WINDOW
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtDefaultHandler = qInstallMessageHandler(quietHandler);
    tonemak::chooseEventLoop();  // as the window program does
    // The window as it first starts, whatever machine the user has chosen in it.
    const QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    QApplication application(argc, argv);
    tonemak::bench::registerWindowBenchmarks();
#endif
    tonemak::bench::registerCoreBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tonemak::bench::TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool allMet = reporter.printTargets();
    benchmark::Shutdown();
    return allMet ? 0 : 3;
}
