// tonemak_bench_images FOLDER: writes FOLDER/largest.dat, the largest body the benchmarks use,
// and FOLDER/largest-plain-1200.wav, what "Wav Out" of that file at 1200 baud with the default
// wave settings must give (W evaluated at every sample), for bench/peak_memory.sh to compare
// tonemak-cli's output with.

#include <cstdio>
#include <exception>
#include <filesystem>

#include "bench_images.h"
#include "loaders/file_loader.h"
#include "support/fixed_host.h"

int main(int argc, char** argv) {
    using namespace tonemak;
    using namespace tonemak::bench;
    if (argc != 2) {
        std::fprintf(stderr, "usage: tonemak_bench_images FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const std::filesystem::path dat = folder / "largest.dat";
        writeWholeFile(dat, largestBody());
        // The drop and the HED_SET that "Wav Out" makes of the fields the drop shows.
        FixedHost host;
        LoadResult dropped = loadFile(dat.string(), TapeState(), host).value();
        TapeState& state = dropped.state;
        HeaderFields& fields = dropped.fields;
        HED_SET(fields, state.image);
        writeWholeFile(folder / "largest-plain-1200.wav", plainSignal(state, "1200", {}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tonemak_bench_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
