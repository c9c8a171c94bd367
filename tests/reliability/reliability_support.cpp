/*
 * Runs tonemak-cli as a child process and sets up the file conditions it is tested against. runCli
 * chains startCli, waitForExit and readText; a caller that must act while the program runs uses
 * the first two itself. Refused mounts and unreadable inputs come back as a reason in text, while
 * a failed fork or sparse file throws.
 */
#include "reliability_support.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/test_support.h"
#include "support/used_state.h"

namespace tonemak::reliability {

namespace {

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::string readText(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CliRun runCli(const std::vector<std::string>& args, const std::string& folder,
              const std::string& stdoutPath) {
    testing::TempDir captures;
    const std::string out = stdoutPath.empty() ? captures.file("out") : stdoutPath;
    const std::string err = captures.file("err");
    CliRun run;
    run.exitCode = waitForExit(startCli(args, folder, out, err, -1, nullptr));
    if (stdoutPath.empty())
        run.out = readText(out);
    run.err = readText(err);
    return run;
}

pid_t startCli(const std::vector<std::string>& args, const std::string& folder,
               const std::string& stdoutPath, const std::string& stderrPath, int stdoutFd,
               void (*inChild)()) {
    std::vector<std::string> argv{TONEMAK_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // Pointers are taken once argv is complete, since a growing vector would move its strings, and
    // before the fork, so the child need not allocate them.
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(errnoText("fork"));
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = stdoutFd >= 0
                          ? stdoutFd
                          : ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // chdir comes last, so relative output paths resolve in the caller's folder but relative
        // arguments in `folder`. Exit code 126 means this setup failed, 127 that execv did.
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        // The redirections are already done, so a limit set here cannot stop them. The alarm set
        // next survives execv.
        if (inChild != nullptr)
            inChild();
        ::alarm(kCliTimeLimitSeconds);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    return child;
}

int waitForExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedMount ScopedMount::tmpfs(const std::string& target, std::size_t bytes) {
    // The kernel rounds the size up to whole pages (5000 becomes 8192 with 4096-byte pages) and
    // takes 0 as no limit.
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", target.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return ScopedMount(target, false, errnoText("mount -t tmpfs"));
    return ScopedMount(target, true, {});
}

ScopedMount ScopedMount::readOnly(const std::string& target) {
    if (::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return ScopedMount(target, false, errnoText("mount --bind"));
    // Linux ignores a read-only flag on the first bind, so a remount has to set it.
    if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        // Saved before umount2 can overwrite errno.
        const std::string why = errnoText("mount -o remount,bind,ro");
        ::umount2(target.c_str(), MNT_DETACH);
        return ScopedMount(target, false, why);
    }
    return ScopedMount(target, true, {});
}

ScopedMount::ScopedMount(ScopedMount&& other) noexcept
    : target_(std::move(other.target_)), mounted_(other.mounted_), why_(std::move(other.why_)) {
    // Otherwise both objects would unmount the same target.
    other.mounted_ = false;
}

ScopedMount::~ScopedMount() {
    // A plain unmount is refused while the mount is in use; the lazy detach still takes it out of
    // the tree.
    if (mounted_ && ::umount2(target_.c_str(), 0) != 0)
        ::umount2(target_.c_str(), MNT_DETACH);
}

std::string makeUnreadable(const std::string& path) {
    if (::geteuid() != 0) {
        testing::writeFile(path, std::string(200, 'x'));
        ::chmod(path.c_str(), 0);
        // A process may hold the capability to override permissions without being root, so the
        // refusal is tested.
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd >= 0) {
            ::close(fd);
            return "a file without read permission can still be read here";
        }
        return {};
    }
    // Root reads every ordinary file; these kernel switches may only be written, by anybody.
    for (const char* writeOnly : {"/proc/sys/vm/drop_caches", "/proc/sys/vm/compact_memory"}) {
        const int fd = ::open(writeOnly, O_RDONLY);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        // Only a permission refusal counts: if the switch is missing or the link cannot be made,
        // the next one is tried.
        if (errno == EACCES && ::symlink(writeOnly, path.c_str()) == 0)
            return {};
    }
    return "running as root, and no write-only kernel file refuses reading here";
}

void makeSparseFile(const std::string& path, std::uint64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        throw std::runtime_error(errnoText("sparse file"));
    ::close(fd);
}

}  // namespace tonemak::reliability
