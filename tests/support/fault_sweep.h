#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/contract/vx_types.h"

// A window as a host builds it around the plug-in, one fixed picture drawn in it, and a sweep
// that breaks one host allocation or call at a time, n = 0, 1, 2, ..., while the plug-in is
// made, established or drawn with, until a run no longer reaches the n-th. Every run starts
// from a new window and checks what the module leaves behind: nothing thrown out of it, no
// counted object or host block left when the window is gone, no lock held, the mask cache's
// list whole after every call, and, with the fault gone, exactly the clean picture from the
// next drawing on.

enum class Sweep_Phase { factory, establishment, drawing };

// The n-th host allocation fails; the n-th call of the contour operation or of the
// triangulation throws; the n-th call of the downstream's image actions 97 and 101 throws.
enum class Sweep_Fault { allocation, contour_process, triangulate, downstream_call };

struct Window_Kind {
    VX_Color_System system;
    // The framebuffer publishes "Color Buffer", so the plug-in writes into it; otherwise it
    // forwards runs, which the framebuffer clips itself.
    bool colour_buffer;
    bool use_mask;
};

// Both colour systems, colour buffer and forwarding, masking on and off.
std::vector<Window_Kind> every_window_kind();
std::string describe(const Window_Kind& kind);
// How a test prints a window kind.
void PrintTo(const Window_Kind& kind, std::ostream* out);
// The same as a test name: letters, digits and underscores.
std::string test_name(const Window_Kind& kind);
std::string describe(Sweep_Phase phase);
std::string describe(Sweep_Fault fault);

struct Sweep_Options {
    // While a fault is armed, each image leaves every pixel outside its rectangle, and outside
    // its clip region when it is clipped, as it was. This holds whether an image whose mask
    // cannot be built is dropped or handed on to the downstream, which clips it itself.
    bool nothing_outside_clip = true;
    // Tries points 0, stride, 2 x stride, ...: for faults whose points are many and alike, such
    // as the runs a picture forwards. An allocation sweep keeps 1.
    std::int64_t stride = 1;
};

// Sweeps one fault over one phase in one kind of window, reporting what goes wrong as test
// failures that name the fault point; stops at the first point that fails. Answers how many
// points were tried and reached, that is how many runs met their fault.
std::int64_t sweep_faults(const Window_Kind& kind,
                          Sweep_Phase phase,
                          Sweep_Fault fault,
                          const Sweep_Options& options);
