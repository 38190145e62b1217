#include <gtest/gtest.h>
#include <string>

#include "tests/support/fault_sweep.h"
#include "tests/support/host_fixture.h"

namespace {

class Allocation_Sweep : public Host_Test, public ::testing::WithParamInterface<Window_Kind> {};

// Every host allocation the factory, an establishment (the first, which makes and publishes a
// cache, and the next, which adopts it) and a whole picture make fails in turn. Each run leaves
// no object, block or lock behind, keeps the cache's list whole, and the renderer, with memory
// back, draws exactly the clean picture.
TEST_P(Allocation_Sweep, every_failed_allocation_leaves_a_renderer_that_draws_the_clean_picture) {
    const Window_Kind kind = GetParam();
    Sweep_Options options;
    options.nothing_outside_clip = false;
    const std::int64_t factory =
            sweep_faults(kind, Sweep_Phase::factory, Sweep_Fault::allocation, options);
    const std::int64_t establishment =
            sweep_faults(kind, Sweep_Phase::establishment, Sweep_Fault::allocation, options);
    const std::int64_t drawing =
            sweep_faults(kind, Sweep_Phase::drawing, Sweep_Fault::allocation, options);
    if (HasFailure())
        return;
    // The sweeps reach what they are meant to: option tables, a cache, masks or coverage.
    EXPECT_GE(factory, 8);
    if (kind.use_mask) {
        EXPECT_GE(establishment, 3);
    }
    if (kind.use_mask || !kind.colour_buffer) {
        EXPECT_GE(drawing, 20);
    }
}

// The same failures while the picture is drawn: no image lands outside its clip region,
// whether one whose mask cannot be built is dropped or handed on to the downstream.
TEST_P(Allocation_Sweep, no_image_lands_outside_its_clip_region_when_memory_runs_out) {
    sweep_faults(GetParam(), Sweep_Phase::drawing, Sweep_Fault::allocation, Sweep_Options());
}

INSTANTIATE_TEST_SUITE_P(Windows,
                         Allocation_Sweep,
                         ::testing::ValuesIn(every_window_kind()),
                         [](const ::testing::TestParamInfo<Window_Kind>& window) {
                             return test_name(window.param);
                         });

} // namespace
