#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "image/tape_image.h"

namespace tonemak::reliability {

// One run of tonemak-cli: its exit code and what it printed.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs tonemak-cli with `args` (no shell in between) in `folder`, standard input from /dev/null.
// Standard output goes to `stdoutPath` when it is given, else it is captured. A run that takes
// longer than kCliTimeLimitSeconds is ended (exit code -1).
constexpr unsigned kCliTimeLimitSeconds = 120;
CliRun runCli(const std::vector<std::string>& args, const std::string& folder,
              const std::string& stdoutPath = {});

// tonemak-cli started in `folder` without waiting for it: standard input from /dev/null, standard
// output and error into the given files (standard output from `stdoutFd` when it is not -1).
// `inChild` runs in the child just before the program starts (to set a limit, say). The child
// is ended after kCliTimeLimitSeconds like runCli's.
pid_t startCli(const std::vector<std::string>& args, const std::string& folder,
               const std::string& stdoutPath, const std::string& stderrPath, int stdoutFd = -1,
               void (*inChild)() = nullptr);

// Waits for a child: its exit code, or -1 when a signal ended it.
int waitForExit(pid_t child);

// A mount made for one test and undone with the object. Mounting needs the right to mount
// (root, as in CI); where the machine refuses, mounted() is false and why() says so.
class ScopedMount {
  public:
    // A tmpfs of `bytes` bytes on the folder `target`.
    static ScopedMount tmpfs(const std::string& target, std::size_t bytes);
    // `target`, a file or a folder, bound onto itself and made read-only.
    static ScopedMount readOnly(const std::string& target);

    ScopedMount(ScopedMount&& other) noexcept;
    ScopedMount& operator=(ScopedMount&&) = delete;
    ~ScopedMount();

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

  private:
    ScopedMount(std::string target, bool mounted, std::string why)
        : target_(std::move(target)), mounted_(mounted), why_(std::move(why)) {}

    std::string target_;
    bool mounted_ = false;
    std::string why_;
};

// Makes `path` an input that exists but that this process cannot read: a file without read
// permission, or, for root (who reads any file), a link to a file of the kernel's that nobody may
// read. Returns the reason when neither can be had here.
std::string makeUnreadable(const std::string& path);

// A sparse file of `bytes` bytes (its contents zeros that take no room on the disk).
void makeSparseFile(const std::string& path, std::uint64_t bytes);

std::string readText(const std::string& path);

// The rows of a table that no other test covers at the core (their coveredAtCoreBy is null);
// the other rows are run through tonemak-cli only.
template <typename Row, std::size_t N>
std::vector<Row> uncoveredAtCore(const Row (&table)[N]) {
    std::vector<Row> rows;
    for (const Row& row : table) {
        if (row.coveredAtCoreBy == nullptr)
            rows.push_back(row);
    }
    return rows;
}

}  // namespace tonemak::reliability
