#include "decoder/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/error.h"

namespace tonemak {

namespace {

// A sound file held in memory, for libsndfile's virtual I/O.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target = file->position + offset;
    else if (whence == SEEK_END)
        target = size + offset;
    file->position = std::clamp<sf_count_t>(target, 0, size);
    return file->position;
}

sf_count_t memoryRead(void* buffer, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, size - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, static_cast<std::size_t>(n));
    file->position += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

Error notASoundFile(const std::string& path) {
    return Error(ErrorCode::InvalidFileFormat, "not a sound file that can be read", path);
}

}  // namespace

struct SoundFileReader::Impl {
    ~Impl() {
        close();
        if (fd >= 0)
            ::close(fd);
    }

    void close() {
        if (file)
            sf_close(file);
        file = nullptr;
    }

    // Opens the file (again) from its start; false where libsndfile takes it for no sound file.
    bool open() {
        close();
        SF_INFO opened{};
        if (fd >= 0) {
            const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (copy < 0)
                throw fileError(errno, path, /*reading=*/true);
            ::lseek(copy, 0, SEEK_SET);
            file = sf_open_fd(copy, SFM_READ, &opened, /*close_desc=*/SF_TRUE);
        } else {
            memory.position = 0;
            file = sf_open_virtual(&io, SFM_READ, &opened, &memory);
        }
        if (file == nullptr)
            return false;
        if (info.channels == 0)
            info = opened;
        if (info.channels < 1 || info.samplerate < 1)
            throw notASoundFile(path);
        return true;
    }

    // Whether the file reads on from frame `at`, opened again: a decoder that lost its way in
    // a damaged frame does not find it again on the same handle.
    bool readsFrom(std::int64_t at, std::span<float> scratch) {
        if (!open() || sf_seek(file, at, SEEK_SET) != at)
            return false;
        const sf_count_t probe =
            std::min<sf_count_t>(64, static_cast<sf_count_t>(scratch.size()) / info.channels);
        if (sf_readf_float(file, scratch.data(), probe) <= 0)
            return false;
        return sf_seek(file, at, SEEK_SET) == at;
    }

    // The first place after `from` that reads, to within kStep frames: steps that double until
    // one reads, then halved back towards the damage. None where nothing after it reads.
    std::optional<std::int64_t> resumeAfter(std::int64_t from, std::span<float> scratch) {
        constexpr std::int64_t kStep = 1'024;
        std::int64_t bad = from;
        std::optional<std::int64_t> good;
        for (std::int64_t step = kStep; from + step < info.frames; step *= 2) {
            if (readsFrom(from + step, scratch)) {
                good = from + step;
                break;
            }
            bad = from + step;
        }
        if (!good)
            return std::nullopt;
        while (*good - bad > kStep) {
            const std::int64_t middle = bad + (*good - bad) / 2;
            if (readsFrom(middle, scratch))
                good = middle;
            else
                bad = middle;
        }
        if (!readsFrom(*good, scratch))
            return std::nullopt;
        return good;
    }

    SNDFILE* file = nullptr;
    SF_INFO info{};
    int fd = -1;  // the file opened from a path, kept to open it again
    std::string path;
    std::int64_t position = 0;  // frames given or skipped so far
    // Where libsndfile reads a file in memory from; it must not move while the file is open.
    MemoryFile memory;
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
};

SoundFileReader::SoundFileReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SoundFileReader::SoundFileReader(SoundFileReader&&) noexcept = default;
SoundFileReader& SoundFileReader::operator=(SoundFileReader&&) noexcept = default;
SoundFileReader::~SoundFileReader() = default;

SoundFileReader SoundFileReader::openFile(const std::string& path) {
    // A recording is refused as every other input is when it is no regular file: a named pipe
    // or a device would hold libsndfile's reads for ever, deaf to the host. Looked at before the
    // open (a socket cannot be opened) and again on what was opened.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw fileError(errno, path, /*reading=*/true);
    if (!S_ISREG(info.st_mode))
        throw notRegularFileError(info.st_mode, path);
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw fileError(errno, path, /*reading=*/true);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        const bool regular = S_ISREG(info.st_mode);
        ::close(fd);
        if (regular)
            throw fileError(error, path, /*reading=*/true);
        throw notRegularFileError(info.st_mode, path);
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->fd = fd;
    if (!impl->open())
        throw notASoundFile(path);
    return SoundFileReader(std::move(impl));
}

SoundFileReader SoundFileReader::openBytes(std::span<const std::uint8_t> bytes) {
    auto impl = std::make_unique<Impl>();
    impl->memory.bytes = bytes;
    if (!impl->open())
        throw notASoundFile({});
    return SoundFileReader(std::move(impl));
}

double SoundFileReader::sampleRate() const {
    return impl_->info.samplerate;
}

int SoundFileReader::channels() const {
    return impl_->info.channels;
}

std::int64_t SoundFileReader::frames() const {
    return impl_->info.frames;
}

SoundFileReader::Piece SoundFileReader::read(std::span<float> buffer) {
    Impl& f = *impl_;
    const auto want = static_cast<sf_count_t>(buffer.size() / static_cast<std::size_t>(channels()));
    Piece piece;
    for (;;) {
        if (f.file != nullptr) {
            const sf_count_t got = sf_readf_float(f.file, buffer.data(), want);
            if (got > 0) {
                f.position += got;
                piece.frames = static_cast<std::size_t>(got);
                return piece;
            }
        }
        const bool failed = f.file == nullptr || sf_error(f.file) != SF_ERR_NO_ERROR;
        // An MPEG file's length is worked out from its frames' headers before they are
        // decoded, and comes out a little longer than what they give: its end is no damage.
        const bool estimated = (f.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
        if (!failed && (f.info.frames <= 0 || f.position >= f.info.frames || estimated))
            return piece;
        // Damage where reading stopped. Where the length is not known nothing can be looked
        // for after it.
        const std::optional<std::int64_t> resume =
            f.info.frames > 0 ? f.resumeAfter(f.position, buffer) : std::nullopt;
        if (!resume) {
            piece.restUnread = f.info.frames <= 0;
            f.close();
            piece.skipped += std::max<std::int64_t>(f.info.frames - f.position, 0);
            f.position = std::max(f.position, f.info.frames);
            return piece;
        }
        piece.skipped += *resume - f.position;
        f.position = *resume;
    }
}

}  // namespace tonemak
