#include "temporary_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdlib.h>
#include <unistd.h>

#include "failure.h"

namespace {

// The signal handler may use only what is async-signal-safe: a path prepared beforehand in
// static storage, a flag, unlink, signal and raise.
char pending_path[PATH_MAX];
volatile sig_atomic_t pending = 0;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

extern "C" void remove_then_end(int signal_number) {
    if (pending != 0)
        unlink(pending_path);
    // The signal stays blocked until this handler returns; raised again with its default
    // action, it then ends the program as if no handler had been there.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_handlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const int signal_number : ending_signals) {
        struct sigaction action {};
        action.sa_handler = remove_then_end;
        sigemptyset(&action.sa_mask);
        // Every ending signal is held while one is handled, so that two at once still unlink
        // once and end the program by the first.
        for (const int other : ending_signals)
            sigaddset(&action.sa_mask, other);
        struct sigaction previous {};
        sigaction(signal_number, &action, &previous);
        // A program started with a signal ignored (nohup, a background job) keeps it ignored.
        if (previous.sa_handler == SIG_IGN)
            sigaction(signal_number, &previous, nullptr);
    }
}

// Holds the ending signals for as long as it lives, so that the file and the flag that says
// it exists change together.
class Signals_Held {
public:
    Signals_Held() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : ending_signals)
            sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~Signals_Held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    Signals_Held(const Signals_Held&) = delete;
    Signals_Held& operator=(const Signals_Held&) = delete;

private:
    sigset_t previous_;
};

[[noreturn]] void fail(const std::string& name, int error) {
    throw Input_Error("cannot write " + name + ": " + std::strerror(error));
}

} // namespace

Temporary_File::Temporary_File(const std::string& folder, const std::string& output_name)
    : output_name_(output_name) {
    // A short name of our own in the same folder: the rename stays on one file system, and any
    // name the target may have (up to the longest a folder allows) keeps working.
    std::string path = folder + "/.image_filter_host-XXXXXX";
    if (path.size() >= sizeof pending_path)
        fail(output_name, ENAMETOOLONG);
    install_handlers();
    const Signals_Held held;
    descriptor_ = mkstemp(path.data());
    if (descriptor_ < 0)
        fail(output_name, errno);
    std::memcpy(pending_path, path.c_str(), path.size() + 1);
    pending = 1;
}

Temporary_File::~Temporary_File() {
    const Signals_Held held;
    if (pending != 0)
        unlink(pending_path);
    pending = 0;
    if (descriptor_ >= 0)
        close(descriptor_);
}

void Temporary_File::rename_over(const std::string& path) {
    const Signals_Held held;
    if (std::rename(pending_path, path.c_str()) != 0) {
        const int error = errno;
        unlink(pending_path);
        pending = 0;
        fail(output_name_, error);
    }
    pending = 0;
}
