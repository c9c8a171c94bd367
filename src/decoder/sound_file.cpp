#include "decoder/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
        if (file)
            sf_close(file);
    }

    void check(const std::string& where) {
        if (info.channels < 1 || info.samplerate < 1)
            throw notASoundFile(where);
    }

    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::string path;
    // Where libsndfile reads a file in memory from; it must not move while the file is open.
    MemoryFile memory;
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
};

SoundFileReader::SoundFileReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SoundFileReader::SoundFileReader(SoundFileReader&&) noexcept = default;
SoundFileReader& SoundFileReader::operator=(SoundFileReader&&) noexcept = default;
SoundFileReader::~SoundFileReader() = default;

SoundFileReader SoundFileReader::openFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw fileError(errno, path, /*reading=*/true);
    // Back to blocking reads: a named pipe opened without a writer would otherwise read as
    // empty at once, which is what it is.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->file = sf_open_fd(fd, SFM_READ, &impl->info, /*close_desc=*/SF_TRUE);
    if (impl->file == nullptr)
        throw notASoundFile(path);
    impl->check(path);
    return SoundFileReader(std::move(impl));
}

SoundFileReader SoundFileReader::openBytes(std::span<const std::uint8_t> bytes) {
    auto impl = std::make_unique<Impl>();
    impl->memory.bytes = bytes;
    impl->file = sf_open_virtual(&impl->io, SFM_READ, &impl->info, &impl->memory);
    if (impl->file == nullptr)
        throw notASoundFile({});
    impl->check({});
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

std::size_t SoundFileReader::read(std::span<float> buffer) {
    const auto want = static_cast<sf_count_t>(buffer.size() / static_cast<std::size_t>(channels()));
    const sf_count_t got = sf_readf_float(impl_->file, buffer.data(), want);
    if (got > 0)
        return static_cast<std::size_t>(got);
    if (sf_error(impl_->file) != SF_ERR_NO_ERROR)
        throw Error(ErrorCode::InvalidFileFormat, sf_strerror(impl_->file), impl_->path);
    return 0;
}

}  // namespace tonemak
