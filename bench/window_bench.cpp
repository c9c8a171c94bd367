#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <string>

#include "bench.h"
#include "bench_images.h"
#include "window/form1.h"

namespace tonemak::bench {

namespace {

// Form1 with the change proposed for its Host: pending events are processed at most once in
// kPace (a screen shows a frame about every 16 ms), the other calls only look whether the
// window has been closed. Measured beside the window as it stands, to show what it would gain.
class PacedForm : public Form1 {
  public:
    static constexpr qint64 kPaceMs = 10;

    void processEvents() override {
        if (hasEnded())
            throw Interrupted();
        if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kPaceMs)
            return;
        Form1::processEvents();
        sinceEvents_.start();
    }

  private:
    QElapsedTimer sinceEvents_;
};

// The window as the user has it: shown (on the offscreen platform), failures collected instead
// of shown in a message box.
template <typename Form>
class ShownForm {
  public:
    ShownForm() {
        form.setReporter([this](const Error& error) { failures.push_back(error.what()); });
        form.show();
        QCoreApplication::processEvents();
    }

    // Drops `path` on the window's centre as the window system would.
    void drop(const std::filesystem::path& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        const QPointF centre = QRectF(form.rect()).center();
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &enter);
        QDropEvent dropped(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &dropped);
    }

    Form form;
    std::vector<std::string> failures;
};

// "Wav Out" of the largest image, dropped as a ".dat" file, at the window's initial settings
// (Sin, volume 100, cut level 100, 2000 baud): pending events are processed before every body
// byte and the progress message is shown in the status line.
template <typename Form>
void windowWavOut(benchmark::State& state) {
    const std::filesystem::path dat = benchFolder() / "window.dat";
    writeWholeFile(dat, largestBody());
    ShownForm<Form> shown;
    shown.drop(dat);
    if (!loadedBody(shown.form.tapeState(), largestBody())) {
        state.SkipWithError("the dropped image did not load");
        return;
    }
    for (auto _ : state) shown.form.Command1->click();

    const std::string baud = shown.form.Text5->text().toStdString();
    const Bytes written = readWholeFile(benchFolder() / "window.wav");
    if (!shown.failures.empty())
        state.SkipWithError(shown.failures.front().c_str());
    else if (written != plainSignal(shown.form.tapeState(), baud, shown.form.waveParameters()))
        state.SkipWithError("output differs from the plain path's");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(written.size()));
}

// A ".hex" file of 16-byte records dropped on the window: "Load line =" and events per line,
// "Convert Adr =" and events per record.
template <typename Form>
void windowHexLoad(benchmark::State& state, std::size_t bodySize) {
    const Bytes body = bodyOf(bodySize);
    const std::filesystem::path path =
        benchFolder() / ("window" + std::to_string(bodySize) + ".hex");
    writeWholeFile(path, hexTextOf(body));
    ShownForm<Form> shown;
    for (auto _ : state) shown.drop(path);
    if (!shown.failures.empty())
        state.SkipWithError(shown.failures.front().c_str());
    else if (!loadedBody(shown.form.tapeState(), body))
        state.SkipWithError("the image differs from the HEX file's bytes");
    state.counters["lines"] = static_cast<double>((bodySize + 15) / 16 + 1);
}

}  // namespace

void registerWindowBenchmarks() {
    const std::string paced = "Paced";
    benchmark::RegisterBenchmark((kWindowWavOut + std::string("/Sin/2000")).c_str(),
                                 windowWavOut<Form1>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((kWindowWavOut + paced + "/Sin/2000").c_str(),
                                 windowWavOut<PacedForm>)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const std::size_t size : kHexBodySizes) {
        benchmark::RegisterBenchmark(
            (kWindowHexLoad + std::string("/") + std::to_string(size)).c_str(),
            windowHexLoad<Form1>, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const std::size_t size : kHexBodySizes) {
        benchmark::RegisterBenchmark((kWindowHexLoad + paced + "/" + std::to_string(size)).c_str(),
                                     windowHexLoad<PacedForm>, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

}  // namespace tonemak::bench
