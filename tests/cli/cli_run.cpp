/*
 * Runs the command-line program once through the shell and hands back its standard output, read
 * from a pipe, with its standard error, read from a file.
 */
#include "cli/cli_run.h"

#include <sys/wait.h>

#include <cstdio>

#include "support/test_support.h"

namespace tonemak::testing {

std::string quote(const std::string& s) {
    std::string q = "'";
    // A quote inside closes the word, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CliRun cli(const std::string& args, const std::string& folder) {
    TempDir captures;
    const std::string err = captures.file("err");
    const std::string command = "cd " + quote(folder) + " && " + quote(TONEMAK_CLI) + " " + args +
                                " 2>" + quote(err) + " </dev/null";
    CliRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after pclose, which waits for the shell, so the file is complete.
    const auto errBytes = readFile(err);
    run.err.assign(errBytes.begin(), errBytes.end());
    return run;
}

}  // namespace tonemak::testing
