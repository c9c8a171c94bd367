/*
 * Loads the sound card code at run time and forwards calls to it through two C-named functions.
 * Playing opens the library on first use, looks up the entry point and hands over the signal. The
 * closing call acts only if that load succeeded, so it must come after playing.
 */
#include "cli/play_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "cli/play_command.h"
#include "common/error.h"
#include "common/stop_request.h"

namespace tonemak {

namespace {

void* module = nullptr;

// The folder of the running program, from the kernel rather than argv[0], which a shell or a
// symbolic link may have made anything.
std::string programFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    // "/usr/bin/x" gives "/usr/bin"; "/x" gives an empty folder, which still works once "/" is
    // appended.
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

void* function(const char* name) {
    void* found = ::dlsym(module, name);
    if (found == nullptr)
        throw Error(ErrorCode::DeviceUnavailable,
                    std::string("the sound card module has no ") + name);
    return found;
}

void loadModule() {
    if (module != nullptr)
        return;
    const std::string folder = programFolder();
    // Beside the program in the build; under the library folder once installed.
    const std::string places[] = {
        folder + "/" + kPlayModuleName,
        folder + "/" + TONEMAK_PLAY_MODULE_FROM_PROGRAM + "/" + kPlayModuleName};
    std::string failures;
    for (const std::string& place : places) {
        // An absent file is passed over silently, so failures holds only the last dlopen error of
        // a file that exists.
        if (::access(place.c_str(), F_OK) != 0)
            continue;
        // RTLD_NOW makes unresolved functions fail here, not in mid-play.
        module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr)
            return;
        const char* why = ::dlerror();
        failures = why != nullptr ? why : place;
    }
    if (failures.empty())
        failures = "no " + places[1];
    throw Error(ErrorCode::DeviceUnavailable,
                "the sound card module cannot be loaded: " + failures);
}

int programStopSignal() noexcept {
    return stopSignal();
}

}  // namespace

int playThroughModule(const PlaySignal& signal, bool showProgress) {
    loadModule();
    auto* play = reinterpret_cast<PlayToSoundCardFunction*>(function(kPlayFunctionName));
    return play(signal, showProgress, programStopSignal);
}

void endIfModuleOpenedSoundCard(int status) {
    if (module == nullptr)
        return;
    // Looked up without function(), whose throw would escape main: this runs outside runReported's
    // try.
    auto* end = reinterpret_cast<EndIfSoundCardOpenedFunction*>(::dlsym(module, kEndFunctionName));
    if (end != nullptr)
        end(status);
}

}  // namespace tonemak
