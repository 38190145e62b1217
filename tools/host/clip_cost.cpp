#include "clip_cost.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "clip_region.h"
#include "failure.h"
#include "host/standin/clip_coverage.h"

namespace {

// The child's exit status when the host answers no coverage (out of memory, or its
// tessellation failed): drawing the region would draw nothing of it.
constexpr int no_coverage = 3;
// And when the child could not set its own limit.
constexpr int no_limit = 4;

[[noreturn]] void measure_in_child(const VX_Contour_Set& region,
                                   std::int32_t width,
                                   std::int32_t height,
                                   double budget_seconds) {
    // The host's tessellator is a C library that cannot be stopped from outside: the kernel
    // stops the whole process instead, by the profiling timer's default action, once the
    // process has used the budget. Nothing here touches a file, and _exit flushes no stream
    // the parent shares.
    std::signal(SIGPROF, SIG_DFL);
    const double whole = std::floor(budget_seconds);
    itimerval limit{};
    limit.it_value.tv_sec = static_cast<time_t>(whole);
    limit.it_value.tv_usec = static_cast<suseconds_t>((budget_seconds - whole) * 1e6);
    if (limit.it_value.tv_sec == 0 && limit.it_value.tv_usec == 0)
        limit.it_value.tv_usec = 1;
    if (setitimer(ITIMER_PROF, &limit, nullptr) != 0)
        _exit(no_limit);
    int status = no_coverage;
    try {
        vx_standin::Clip_Coverage coverage;
        if (coverage.cells(*region, width, height) != nullptr)
            status = 0;
    } catch (...) {
        // Clip_Coverage answers failures with null; nothing else is expected, and anything
        // else counts as a failure all the same.
    }
    _exit(status);
}

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::size_t corners_of(const std::vector<Contour>& clip) {
    std::size_t corners = 0;
    for (const Contour& contour : clip)
        corners += contour.size();
    return corners;
}

} // namespace

Clip_Cost check_clip_cost(const std::vector<Contour>& clip,
                          std::int32_t width,
                          std::int32_t height,
                          double budget_seconds) {
    if (clip.empty() || budget_seconds <= 0)
        return {};
    const VX_Contour_Set region = device_clip_region(height, clip);
    const std::string what = "the clip region of " + std::to_string(corners_of(clip)) +
                             " corners in the " + std::to_string(width) + " x " +
                             std::to_string(height) + " window";
    const pid_t child = fork();
    if (child < 0)
        throw Input_Error(what + " cannot be measured (fork: " + std::strerror(errno) +
                          "); --clip-budget 0 draws it without measuring");
    if (child == 0)
        measure_in_child(region, width, height, budget_seconds);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw Input_Error(what + " cannot be measured (wait: " + std::strerror(errno) + ")");
    }
    const double used = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF)
        throw Input_Error(what + " took over " + seconds_text(budget_seconds) +
                          " s of processor time to tessellate and was stopped; --clip-budget "
                          "SECONDS allows longer, --clip-budget 0 any time");
    if (WIFEXITED(status) && WEXITSTATUS(status) == no_limit)
        throw Input_Error(what + " cannot be measured (no processor time limit could be set); "
                                 "--clip-budget 0 draws it without measuring");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Input_Error(
                what + " could not be tessellated by the host (" +
                (WIFSIGNALED(status) ? std::string(strsignal(WTERMSIG(status))) : "out of memory") +
                ")");
    return {true, used};
}
