/*
 * Writes an output so that an existing regular file is either replaced whole or left as it was.
 * writeOutputFile() sets up an OutputFile, lets the caller's function write to it as a ByteSink,
 * and then commits it. For a regular or new file the bytes go to a temporary file in the
 * destination's folder, which commit() syncs, closes and renames into place; if that point is not
 * reached, the destructor removes it. Standard output, pipes and devices cannot be replaced, so
 * their bytes go straight out and strictly in order. Stop requests are tested between the steps,
 * the last time just before the rename.
 */
#include "common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "common/error.h"
#include "common/stop_request.h"

namespace tonemak {

int FileLayer::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t FileLayer::pwrite(int fd, const void* bytes, std::size_t count, off_t offset) {
    return ::pwrite(fd, bytes, count, offset);
}

ssize_t FileLayer::write(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}

int FileLayer::fsync(int fd) {
    return ::fsync(fd);
}

int FileLayer::close(int fd) {
    return ::close(fd);
}

int FileLayer::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

FileLayer& systemFileLayer() {
    static FileLayer layer;
    return layer;
}

OutputTarget OutputTarget::standardOutput() {
    OutputTarget target("standard output");
    target.toStandardOutput = true;
    return target;
}

// Device and inode number together name a file whatever path leads to it, so a hard link or a
// symbolic link to the input compares equal to it. Any failure of stat(), not just a missing file,
// gives no identity.
std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

namespace {

// Empty for a bare name, which callers take as the current folder; "/a" gives "/" and "x/a" gives
// "x".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of links ends at, which need not exist yet (a link to a new file creates it).
std::string followLinks(const std::string& path) {
    std::string current = path;
    // The limit ends a circle of links, which is then reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        // Some file systems, /proc among them, report a size of 0 for a link, so the size is only
        // a hint and the buffer has at least 256 bytes.
        std::vector<char> buffer(static_cast<std::size_t>(std::max<off_t>(info.st_size, 255)) + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            throw fileError(errno, path, false);
        const std::string target(buffer.data(), static_cast<std::size_t>(n));
        if (!target.empty() && target.front() == '/') {
            current = target;
        } else {
            // A relative target counts from the folder of the link, not from the current one:
            // "out/a" linking to "b" leads to "out/b".
            const std::string folder = folderOf(current);
            current = folder.empty() ? target : folder + "/" + target;
        }
    }
    throw fileError(ELOOP, path, false);
}

std::string randomSuffix() {
    static std::mt19937_64 generator(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(::getpid()));
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    // One less than the array's size leaves out the terminating zero, which would cut the file
    // name short.
    for (int i = 0; i < 8; ++i) suffix.push_back(kLetters[generator() % (sizeof kLetters - 1)]);
    return suffix;
}

// How many of its first bytes an output written in order remembers, so that a writer may send them
// a second time unchanged.
constexpr std::size_t kRewritablePrefix = 64;

// Runs a system call again after a signal interrupted it, unless the signal asked to stop.
template <typename Call>
auto retryInterrupted(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
        throwIfStopRequested();
    }
}

// One output being written, either into a temporary file that replaces the destination at the
// end, or directly into a destination that cannot be replaced.
class OutputFile : public ByteSink {
  public:
    // Decides how the output is written. The refusals come before the temporary file is created,
    // so a rejected target leaves nothing behind.
    OutputFile(const OutputTarget& target, const std::optional<FileIdentity>& input,
               FileLayer& layer)
        : layer_(layer), shownPath_(target.path) {
        if (target.toStandardOutput) {
            fd_ = STDOUT_FILENO;
            standardOutput_ = true;
            return;
        }
        // The links are followed first because rename() would otherwise replace the link itself
        // and leave the file it points to as it was.
        const std::string destination = followLinks(target.path);
        struct stat info {};
        const bool exists = ::stat(destination.c_str(), &info) == 0;
        if (!exists && errno != ENOENT)
            throw fileError(errno, shownPath_, false);
        if (exists && input && identityOf(destination) == input)
            throw Error(ErrorCode::PathFileAccessError,
                        "the output would overwrite the loaded input file", shownPath_);
        if (exists && S_ISDIR(info.st_mode))
            throw fileError(EISDIR, shownPath_, false);
        // A pipe or device is opened as it stands, with replacing_ left false: a rename would put
        // a regular file in its place.
        if (exists && !S_ISREG(info.st_mode)) {
            fd_ = retryInterrupted([&] {
                return layer_.open(destination.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666);
            });
            if (fd_ < 0)
                throw fileError(errno, shownPath_, false);
            return;
        }
        // rename() asks only for write permission on the folder, so without this test a read-only
        // file would be replaced. AT_EACCESS tests the effective user, as opening the file would.
        if (exists && ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0)
            throw fileError(errno, shownPath_, false);

        destination_ = destination;
        const std::string folder = folderOf(destination);
        // The temporary file lies beside the destination because rename() does not work across
        // file systems. O_EXCL refuses a name already in use; another suffix is then tried, up to
        // 101 names in all.
        for (int attempt = 0; fd_ < 0; ++attempt) {
            temporary_ = (folder.empty() ? std::string() : folder + "/") + "." +
                         nameOf(destination) + "." + randomSuffix() + ".part";
            fd_ = retryInterrupted([&] {
                return layer_.open(temporary_.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            });
            if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) {
                temporary_.clear();
                throw fileError(errno, shownPath_, false);
            }
        }
        replacing_ = true;
        // The destructor does not run for an object whose constructor throws, so the temporary
        // file is closed and removed by hand. errno is saved first because these calls may change
        // it.
        if (exists && !takeOverAttributes(info)) {
            const int error = errno;
            layer_.close(fd_);
            ::unlink(temporary_.c_str());
            throw fileError(error, shownPath_, false);
        }
    }

    // temporary_ is empty once the rename has succeeded, so only an abandoned write is removed.
    // Standard output belongs to the process and stays open.
    ~OutputFile() override {
        if (fd_ >= 0 && !standardOutput_)
            layer_.close(fd_);
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
    }

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool replacing() const { return replacing_; }
    bool writesInOrder() const override { return !replacing_; }

    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (replacing_) {
            writeReplacing(offset, bytes);
        } else {
            writeInOrder(offset, bytes);
        }
    }

    void commit() {
        throwIfStopRequested();
        if (!replacing_) {
            if (!standardOutput_) {
                const int fd = fd_;
                fd_ = -1;
                if (layer_.close(fd) != 0 && errno != EINTR)
                    throw fileError(errno, shownPath_, false);
            }
            return;
        }
        // The data has to be on the disk before the rename; otherwise a crash could leave the
        // destination's name on a file whose contents are missing.
        if (retryInterrupted([&] { return layer_.fsync(fd_); }) != 0)
            throw fileError(errno, shownPath_, false);
        const int fd = fd_;
        fd_ = -1;
        // Linux has closed the file even when close reports an interruption.
        if (layer_.close(fd) != 0 && errno != EINTR)
            throw fileError(errno, shownPath_, false);
        // The last chance to stop: after the rename the new file stands.
        throwIfStopRequested();
        if (layer_.rename(temporary_.c_str(), destination_.c_str()) != 0)
            throw fileError(errno, shownPath_, false);
        // The temporary name no longer exists, and the destructor must not try to remove it.
        temporary_.clear();
        syncFolder();
    }

  private:
    // The replaced file's owner, where the process may set it, and its permission bits. The
    // owner goes first: a change of owner clears the set-user-ID bits that the mode keeps.
    bool takeOverAttributes(const struct stat& info) {
        // An ordinary process may not give a file to another owner, so EPERM is accepted and the
        // file keeps the owner it was created with. Other failures abandon the write.
        if (::fchown(fd_, info.st_uid, info.st_gid) != 0 && errno != EPERM)
            return false;
        return ::fchmod(fd_, info.st_mode & 07777) == 0;
    }

    void writeReplacing(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // pwrite() is given its offset with each call, so runs may come in any order and may
            // overwrite earlier ones. It may take only part of the bytes; the loop offers the
            // rest.
            const ssize_t n = retryInterrupted([&] {
                return layer_.pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
            });
            if (n < 0)
                throw fileError(errno, shownPath_, false);
            if (n == 0)
                throw Error(ErrorCode::DiskFull, "short write", shownPath_);
            done += static_cast<std::size_t>(n);
            throwIfStopRequested();
        }
    }

    // Splits a run into bytes already sent, which are compared, and new bytes, which are written.
    // With 44 bytes written, 10 bytes at offset 40 have their first 4 compared and the other 6
    // sent. With 100 written, a run of 50 at offset 60 is refused, as its 40 repeated bytes reach
    // past the 64 remembered.
    void writeInOrder(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        // Bytes already written may come again only as they were.
        if (offset < written_) {
            const std::uint64_t again = std::min<std::uint64_t>(written_ - offset, bytes.size());
            if (offset + again > prefix_.size() ||
                !std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(again),
                            prefix_.begin() + static_cast<std::ptrdiff_t>(offset)))
                throw Error(ErrorCode::PathFileAccessError,
                            "the output cannot go back to change what it has written", shownPath_);
            offset += again;
            bytes = bytes.subspan(static_cast<std::size_t>(again));
        }
        if (bytes.empty())
            return;
        if (offset != written_)
            throw Error(ErrorCode::PathFileAccessError,
                        "the output cannot skip ahead of what it has written", shownPath_);
        // Keeps prefix_[k] equal to the output's byte k and stops at 64: with 60 bytes written, a
        // run of 10 adds its first 4.
        for (std::size_t i = 0; i < bytes.size() && prefix_.size() < kRewritablePrefix; ++i)
            if (written_ + i == prefix_.size())
                prefix_.push_back(bytes[i]);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = retryInterrupted(
                [&] { return layer_.write(fd_, bytes.data() + done, bytes.size() - done); });
            if (n < 0) {
                // The reader of standard output has gone, which is raised as a type of its own and
                // not as a file error. EPIPE is seen here only where SIGPIPE does not end the
                // process first.
                if (errno == EPIPE && standardOutput_)
                    throw OutputClosed();
                throw fileError(errno, shownPath_, false);
            }
            if (n == 0)
                throw Error(ErrorCode::DiskFull, "short write", shownPath_);
            done += static_cast<std::size_t>(n);
            // Counted for each partial write, so that it tells what really went out even when the
            // next pass throws.
            written_ += static_cast<std::uint64_t>(n);
            throwIfStopRequested();
        }
    }

    // The rename is on the disk only once the folder is; a file system that cannot sync a
    // folder has nothing more to do, and the new file is in place either way.
    void syncFolder() {
        const std::string folder = folderOf(destination_);
        const int fd =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fsync(fd);
        ::close(fd);
    }

    FileLayer& layer_;
    // The path as the caller gave it, used in errors in place of the resolved or temporary one.
    std::string shownPath_;
    std::string destination_;
    // Not empty only while there is a temporary file to remove.
    std::string temporary_;
    int fd_ = -1;
    bool replacing_ = false;
    bool standardOutput_ = false;
    // Used only when writing in order; a replaced file may be written at any offset.
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> prefix_;
};

}  // namespace

// The optional lets the file outlive the first try block, so that failures of the set-up and of
// the writing are handled apart. An exception that is not an Error passes through unchanged, and
// the destructor still cleans up.
void writeOutputFile(const OutputTarget& target, const std::optional<FileIdentity>& input,
                     const std::function<void(ByteSink&)>& write, FileLayer& layer) {
    throwIfStopRequested();
    std::optional<OutputFile> file;
    try {
        file.emplace(target, input, layer);
    } catch (const Error& error) {
        throw error.withNote(kNothingWasChanged);
    }
    try {
        write(*file);
        file->commit();
    } catch (const Error& error) {
        // Bytes sent to a pipe or device cannot be taken back, so the note is added only for a
        // replaced file. It holds there because commit() raises no Error once the rename has
        // succeeded.
        if (file->replacing())
            throw error.withNote(kNothingWasChanged);
        throw;
    }
}

}  // namespace tonemak
