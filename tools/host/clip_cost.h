#pragma once

#include <cstdint>
#include <vector>

#include "arguments.h"

// What a clip region costs is not guessed from its shape but measured: the host's own build of
// the region's coverage in the run's window (restricted to the window, tessellated, filled),
// the work drawing it does, runs once in a child process under a limit on its processor time.
// A region that passes the limit is stopped there, and the run refused before anything is
// drawn or written; one within it is drawn. The measure costs one more build of the coverage,
// and a process: about a millisecond beside the work itself.

struct Clip_Cost {
    bool measured = false; // false: no region, or no budget to hold it to
    double seconds = 0;    // the processor time the build took
};

// Measures the build of clip's coverage in a width x height window, stopping it at
// budget_seconds of processor time (0: no limit, nothing measured). Throws Input_Error, with
// one line that says what was measured and how to allow more, when the build passes the
// budget, and when it cannot be measured or fails.
Clip_Cost check_clip_cost(const std::vector<Contour>& clip,
                          std::int32_t width,
                          std::int32_t height,
                          double budget_seconds);
