// How every output reaches its destination: a complete new file renamed over it, or nothing at
// all. Faults are injected at every stage of a write (the file layer's calls, the byte sink, the
// host's events); in each row the destination is byte for byte what it was and no temporary file
// is left. Then what a successful replacement keeps (permission bits, owner, a link), the outputs
// that are written directly (a device, a named pipe), the refusal to write over the loaded
// input, and a folder that goes away in the middle of a write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "image/mzt_writer.h"
#include "image/tape_image.h"
#include "loaders/file_loader.h"
#include "reliability_support.h"
#include "signal/tape_signal_writer.h"
#include "signal/wave_parameters.h"
#include "support/fixed_signal_host.h"
#include "support/test_support.h"

namespace tonemak {
namespace {

using reliability::readText;
using testing::entriesOf;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using Bytes = std::vector<std::uint8_t>;

enum class Writer { Mzt, Wav };

const HeaderFields kFields{"01", "GAME\r           ", "2E60", "1200", "1200"};
constexpr const char* kEarlier = "an earlier output";

// 12,000 bytes: 128 of header, a body of 0x2E60.
TapeState program() {
    TapeState state;
    for (std::int64_t i = 0; i < TapeImage::kSize; ++i)
        state.image.set(i, static_cast<std::uint8_t>((i * 13 + 1) & 0xFF));
    state.ImageLength = 12'000;
    HED_SET(kFields, state.image);
    return state;
}

// The bytes a writer gives when nothing stands in its way.
Bytes completeOutput(Writer writer) {
    TempDir dir;
    TapeState state = program();
    const std::string path = dir.file("complete");
    if (writer == Writer::Mzt) {
        writeMztFile(state, kFields, path);
    } else {
        WavHeaderTemplate headerTemplate;
        FixedSignalHost host;
        writeWavFile(state, kFields, "2000", path, headerTemplate, host);
    }
    return readFile(path);
}

// The system's calls, each of which can be made to fail once it is reached.
class FaultyLayer : public FileLayer {
  public:
    std::function<int(int callNumber)> failWrite;  // errno for the n-th write, or 0
    std::uint64_t diskFullAt = ~std::uint64_t{0};  // bytes the disk takes in all
    int fsyncErrno = 0, closeErrno = 0, renameErrno = 0;
    int writeCalls = 0;
    std::uint64_t taken = 0;

    ssize_t pwrite(int fd, const void* bytes, std::size_t count, off_t offset) override {
        ++writeCalls;
        if (failWrite) {
            if (const int e = failWrite(writeCalls); e != 0) {
                errno = e;
                return -1;
            }
        }
        // A rewrite of bytes already on the disk takes no more room.
        const std::uint64_t end = static_cast<std::uint64_t>(offset) + count;
        if (end > diskFullAt && end > taken) {
            const std::uint64_t room = diskFullAt > taken ? diskFullAt - taken : 0;
            if (room == 0) {
                errno = ENOSPC;
                return -1;
            }
            count = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
        }
        const ssize_t n = FileLayer::pwrite(fd, bytes, count, offset);
        if (n > 0)
            taken = std::max<std::uint64_t>(
                taken, static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(n));
        return n;
    }
    int fsync(int fd) override { return fail(fsyncErrno) ? -1 : FileLayer::fsync(fd); }
    int close(int fd) override {
        const int result = FileLayer::close(fd);
        return fail(closeErrno) ? -1 : result;
    }
    int rename(const char* from, const char* to) override {
        return fail(renameErrno) ? -1 : FileLayer::rename(from, to);
    }

  private:
    static bool fail(int e) {
        if (e == 0)
            return false;
        errno = e;
        return true;
    }
};

// How many write calls a complete output makes, to aim at the last of them.
int writeCallsOf(Writer writer) {
    TempDir dir;
    FaultyLayer counting;
    TapeState state = program();
    if (writer == Writer::Mzt) {
        writeMztFile(state, kFields, dir.file("count"), counting);
    } else {
        WavHeaderTemplate headerTemplate;
        FixedSignalHost host;
        writeWavFile(state, kFields, "2000", dir.file("count"), headerTemplate, host, {}, counting);
    }
    return counting.writeCalls;
}

struct LayerFault {
    const char* name;
    std::function<void(FaultyLayer&, Writer)> arm;
    int number;
    const char* detail;
};

// A disk that fills at byte N, for N from the first byte to the last one.
LayerFault diskFullAt(const char* name, std::function<std::uint64_t(std::uint64_t)> at) {
    return {name,
            [at](FaultyLayer& layer, Writer writer) {
                layer.diskFullAt = at(completeOutput(writer).size());
            },
            61, "No space left on device"};
}

const std::vector<LayerFault>& layerFaults() {
    static const std::vector<LayerFault> faults = {
        diskFullAt("disk full at byte 0", [](std::uint64_t) { return 0; }),
        diskFullAt("disk full at byte 1", [](std::uint64_t) { return 1; }),
        diskFullAt("disk full inside the WAV header", [](std::uint64_t) { return 43; }),
        diskFullAt("disk full after 44 bytes", [](std::uint64_t) { return 44; }),
        diskFullAt("disk full a third of the way", [](std::uint64_t n) { return n / 3; }),
        diskFullAt("disk full at half", [](std::uint64_t n) { return n / 2; }),
        diskFullAt("disk full at the last byte", [](std::uint64_t n) { return n - 1; }),
        {"I/O error at the first write",
         [](FaultyLayer& layer, Writer) {
             layer.failWrite = [](int call) { return call == 1 ? EIO : 0; };
         },
         75, "Input/output error"},
        {"I/O error at a middle write",
         [](FaultyLayer& layer, Writer writer) {
             const int middle = std::max(1, writeCallsOf(writer) / 2);
             layer.failWrite = [middle](int call) { return call == middle ? EIO : 0; };
         },
         75, "Input/output error"},
        {"I/O error at the final flush",
         [](FaultyLayer& layer, Writer writer) {
             const int last = writeCallsOf(writer);
             layer.failWrite = [last](int call) { return call == last ? EIO : 0; };
         },
         75, "Input/output error"},
        {"file too large",
         [](FaultyLayer& layer, Writer) {
             layer.failWrite = [](int call) { return call == 1 ? EFBIG : 0; };
         },
         61, "File too large"},
        {"I/O error at fsync", [](FaultyLayer& layer, Writer) { layer.fsyncErrno = EIO; }, 75,
         "Input/output error"},
        {"disk full at fsync", [](FaultyLayer& layer, Writer) { layer.fsyncErrno = ENOSPC; }, 61,
         "No space left on device"},
        {"I/O error at close", [](FaultyLayer& layer, Writer) { layer.closeErrno = EIO; }, 75,
         "Input/output error"},
        {"I/O error at rename", [](FaultyLayer& layer, Writer) { layer.renameErrno = EIO; }, 75,
         "Input/output error"},
        {"rename across devices", [](FaultyLayer& layer, Writer) { layer.renameErrno = EXDEV; }, 75,
         "Invalid cross-device link"},
    };
    return faults;
}

struct FaultCase {
    std::size_t fault;
    Writer writer;
    bool destinationExists;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << layerFaults()[c.fault].name << (c.writer == Writer::Mzt ? ", MZT Out" : ", Wav Out")
        << (c.destinationExists ? ", over a file" : ", new file");
}

std::vector<FaultCase> faultCases() {
    std::vector<FaultCase> cases;
    for (std::size_t f = 0; f < layerFaults().size(); ++f)
        for (Writer writer : {Writer::Mzt, Writer::Wav})
            for (bool exists : {true, false}) cases.push_back({f, writer, exists});
    return cases;
}

class FileLayerFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FileLayerFault, LeavesTheDestinationAsItWas) {
    const FaultCase& c = GetParam();
    const LayerFault& fault = layerFaults()[c.fault];
    TempDir dir;
    const std::string path = dir.file(c.writer == Writer::Mzt ? "GAME.mzt" : "GAME.wav");
    if (c.destinationExists)
        writeFile(path, std::string(kEarlier));
    const std::vector<std::string> before = entriesOf(dir.path().string());
    FaultyLayer layer;
    fault.arm(layer, c.writer);

    TapeState state = program();
    const std::string message =
        std::string(fault.number == 61 ? "Disk full" : "Path/File access error") + " (" +
        fault.detail + "; nothing was changed): " + path;
    if (c.writer == Writer::Mzt) {
        EXPECT_TONEMAK_ERROR(writeMztFile(state, kFields, path, layer), fault.number, message);
    } else {
        WavHeaderTemplate headerTemplate;
        const WavHeaderTemplate templateBefore = headerTemplate;
        FixedSignalHost host;
        EXPECT_TONEMAK_ERROR(
            writeWavFile(state, kFields, "2000", path, headerTemplate, host, {}, layer),
            fault.number, message);
        EXPECT_EQ(headerTemplate.bytes(), templateBefore.bytes());
    }
    if (c.destinationExists) {
        EXPECT_EQ(readText(path), kEarlier);
    }
    EXPECT_EQ(entriesOf(dir.path().string()), before);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, FileLayerFault, ::testing::ValuesIn(faultCases()));

// ---- faults met above the file layer ----

// A sink that takes `limit` bytes and then reports the disk full, as a device behind a
// buffering layer would.
class FillingSink : public ByteSink {
  public:
    FillingSink(ByteSink& inner, std::uint64_t limit) : inner_(inner), limit_(limit) {}
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (offset + bytes.size() > limit_)
            throw Error(ErrorCode::DiskFull, "short write", "x");
        inner_.writeAt(offset, bytes);
    }

  private:
    ByteSink& inner_;
    std::uint64_t limit_;
};

TEST(OutputConvention, AFailureInTheWriterReplacesNothing) {
    const Bytes complete = completeOutput(Writer::Mzt);
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5'000},
                                      static_cast<std::uint64_t>(complete.size() - 1)}) {
        SCOPED_TRACE(limit);
        TempDir dir;
        const std::string path = dir.file("GAME.mzt");
        writeFile(path, std::string(kEarlier));
        const TapeState state = program();
        EXPECT_TONEMAK_ERROR(writeOutputFile(path, std::nullopt,
                                             [&](ByteSink& sink) {
                                                 FillingSink filling(sink, limit);
                                                 writeMzt(state, filling);
                                             }),
                             61, "Disk full (short write; nothing was changed): x");
        EXPECT_EQ(readText(path), kEarlier);
        EXPECT_EQ(entriesOf(dir.path().string()), std::vector<std::string>{"GAME.mzt"});
    }
}

// Stops a write with Interrupted at the n-th event, as closing the window does.
class InterruptingHost : public FixedSignalHost {
  public:
    explicit InterruptingHost(int at) : at_(at) {}
    void processEvents() override {
        if (++events == at_)
            throw Interrupted();
    }
    int events = 0;

  private:
    int at_;
};

TEST(OutputConvention, InterruptedAnywhereReplacesNothing) {
    // Events 1 to 7 follow the first section messages, 8 on come before each body byte, the
    // last three after the sections that follow the body.
    const int bodyBytes = 0x2E60;
    for (const int at :
         {1, 3, 7, 8, 9, 8 + bodyBytes / 2, 7 + bodyBytes, 8 + bodyBytes, 10 + bodyBytes}) {
        SCOPED_TRACE(at);
        TempDir dir;
        const std::string path = dir.file("GAME.wav");
        writeFile(path, std::string(kEarlier));
        TapeState state = program();
        WavHeaderTemplate headerTemplate;
        const WavHeaderTemplate before = headerTemplate;
        InterruptingHost host(at);
        EXPECT_THROW(writeWavFile(state, kFields, "2000", path, headerTemplate, host), Interrupted);
        EXPECT_EQ(host.events, at);
        EXPECT_EQ(readText(path), kEarlier);
        EXPECT_EQ(entriesOf(dir.path().string()), std::vector<std::string>{"GAME.wav"});
        EXPECT_EQ(headerTemplate.bytes(), before.bytes());
    }
}

// The folder of the output goes away while the signal is written: the rename finds no folder.
class FolderRemovingHost : public FixedSignalHost {
  public:
    FolderRemovingHost(std::string folder, int at) : folder_(std::move(folder)), at_(at) {}
    void processEvents() override {
        if (++events_ == at_)
            std::filesystem::remove_all(folder_);
    }

  private:
    std::string folder_;
    int at_;
    int events_ = 0;
};

TEST(OutputConvention, AFolderRemovedMidWriteIsPathNotFound) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("out"));
    const std::string path = dir.file("out/GAME.wav");
    writeFile(path, std::string(kEarlier));
    TapeState state = program();
    WavHeaderTemplate headerTemplate;
    FolderRemovingHost host(dir.file("out"), 100);
    EXPECT_TONEMAK_ERROR(
        writeWavFile(state, kFields, "2000", path, headerTemplate, host), 76,
        "Path not found (No such file or directory; nothing was changed): " + path);
    EXPECT_EQ(entriesOf(dir.path().string()), std::vector<std::string>{});
}

// ---- what a replacement keeps ----

TEST(OutputConvention, TheReplacedFileKeepsItsPermissionsAndOwner) {
    TempDir dir;
    const std::string path = dir.file("GAME.mzt");
    writeFile(path, std::string(kEarlier));
    ::chmod(path.c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 1234, 4321), 0);
    }
    TapeState state = program();
    writeMztFile(state, kFields, path);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, 1234u);
        EXPECT_EQ(info.st_gid, 4321u);
    }
    EXPECT_EQ(readFile(path), completeOutput(Writer::Mzt));
    EXPECT_EQ(entriesOf(dir.path().string()), std::vector<std::string>{"GAME.mzt"});
}

TEST(OutputConvention, ANewFileTakesTheUmask) {
    TempDir dir;
    const mode_t mask = ::umask(027);
    TapeState state = program();
    writeMztFile(state, kFields, dir.file("NEW.mzt"));
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("NEW.mzt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(OutputConvention, ALinkStaysAndItsTargetIsReplaced) {
    const struct {
        const char* name;
        const char* linkTarget;  // as the link holds it
        const char* targetFile;  // where that is, from the test's folder
        bool targetExists;
    } rows[] = {
        {"relative, into another folder", "../files/GAME.wav", "files/GAME.wav", true},
        {"absolute", nullptr, "files/GAME.wav", true},
        {"to a file not yet there", "../files/NEW.wav", "files/NEW.wav", false},
        {"a link to a link", "../links/SECOND.wav", "files/GAME.wav", true},
    };
    const Bytes complete = completeOutput(Writer::Wav);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::filesystem::create_directory(dir.file("files"));
        std::filesystem::create_directory(dir.file("links"));
        const std::string target = dir.file(row.targetFile);
        if (row.targetExists)
            writeFile(target, std::string(kEarlier));
        if (std::string(row.name) == "a link to a link")
            std::filesystem::create_symlink("../files/GAME.wav", dir.file("links/SECOND.wav"));
        const std::string link = dir.file("links/GAME.wav");
        std::filesystem::create_symlink(row.linkTarget ? row.linkTarget : target, link);

        TapeState state = program();
        WavHeaderTemplate headerTemplate;
        FixedSignalHost host;
        writeWavFile(state, kFields, "2000", link, headerTemplate, host);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(readFile(target), complete);
        EXPECT_EQ(entriesOf(dir.file("files")).size(), 1u);
    }
}

// ---- outputs written directly ----

TEST(OutputConvention, ADeviceIsWrittenDirectly) {
    TapeState state = program();
    writeMztFile(state, kFields, "/dev/null");
    WavHeaderTemplate headerTemplate;
    FixedSignalHost host;
    writeWavFile(state, kFields, "2000", "/dev/null", headerTemplate, host);
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(OutputConvention, ANamedPipeGetsTheWholeSignalWithItsSizes) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string copy = dir.file("read.wav");
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        const int in = ::open(fifo.c_str(), O_RDONLY);
        const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(in, buffer, sizeof buffer)) > 0)
            if (::write(out, buffer, static_cast<std::size_t>(n)) != n)
                ::_exit(1);
        ::_exit(n == 0 ? 0 : 1);
    }
    TapeState state = program();
    WavHeaderTemplate headerTemplate;
    FixedSignalHost host;
    writeWavFile(state, kFields, "2000", fifo, headerTemplate, host);
    EXPECT_EQ(reliability::waitForExit(reader), 0);
    EXPECT_EQ(readFile(copy), completeOutput(Writer::Wav));
}

TEST(OutputConvention, ADirectOutputCannotGoBackToChangeWhatItWrote) {
    const std::uint8_t first[] = {1, 2, 3, 4};
    const std::uint8_t same[] = {2, 3};
    const std::uint8_t other[] = {9};
    // The same bytes again are no change; anything else would need a seek.
    writeOutputFile("/dev/null", std::nullopt, [&](ByteSink& sink) {
        sink.writeAt(0, first);
        sink.writeAt(1, same);
    });
    EXPECT_TONEMAK_ERROR(writeOutputFile("/dev/null", std::nullopt,
                                         [&](ByteSink& sink) {
                                             sink.writeAt(0, first);
                                             sink.writeAt(2, other);
                                         }),
                         75, "cannot go back");
    EXPECT_TONEMAK_ERROR(
        writeOutputFile("/dev/null", std::nullopt, [&](ByteSink& sink) { sink.writeAt(3, other); }),
        75, "cannot skip ahead");
}

// ---- the loaded input ----

TEST(OutputConvention, TheLoadedInputIsNotOverwritten) {
    TempDir dir;
    const TapeState made = program();
    const Bytes image(made.image.bytes().begin(), made.image.bytes().begin() + made.ImageLength);
    writeFile(dir.file("GAME.mzt"), image);
    writeFile(dir.file("BODY.dat"), Bytes(image.begin() + 128, image.end()));
    // Other names for the same files.
    ASSERT_EQ(::link(dir.file("GAME.mzt").c_str(), dir.file("GAME.wav").c_str()), 0);
    ASSERT_EQ(::link(dir.file("BODY.dat").c_str(), dir.file("BODY.mzt").c_str()), 0);
    FixedSignalHost host;

    const struct {
        const char* name;
        const char* input;
        Writer writer;
        const char* output;
        bool refused;
    } rows[] = {
        {"a signal over the tape image", "GAME.mzt", Writer::Wav, "GAME.mzt", true},
        {"a signal over another name of it", "GAME.mzt", Writer::Wav, "GAME.wav", true},
        {"a tape image over a dump", "BODY.dat", Writer::Mzt, "BODY.mzt", true},
        {"a tape image saved back over itself", "GAME.mzt", Writer::Mzt, "GAME.mzt", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadResult loaded = loadFile(dir.file(row.input), TapeState(), host).value();
        const std::string output = dir.file(row.output);
        const Bytes before = readFile(output);
        WavHeaderTemplate headerTemplate;
        const auto write = [&] {
            if (row.writer == Writer::Mzt)
                writeMztFile(loaded.state, loaded.fields, output);
            else
                writeWavFile(loaded.state, loaded.fields, "2000", output, headerTemplate, host);
        };
        if (row.refused) {
            EXPECT_TONEMAK_ERROR(write(), 75,
                                 "Path/File access error (the output would overwrite the loaded "
                                 "input file; nothing was changed): " +
                                     output);
            EXPECT_EQ(readFile(output), before);
        } else {
            write();
            EXPECT_EQ(readFile(output).size(), before.size());
        }
    }
}

}  // namespace
}  // namespace tonemak
