#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/contract/vx_renderer.h"

#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/drawing_plan.h"
#include "tests/support/host_fixture.h"
#include "tests/support/random_cases.h"
#include "tests/support/renderer_state.h"

namespace {

// What one renderer drew: its plan's seed and length, whether it shared the published cache,
// and the framebuffer it left.
struct Drawn {
    std::uint32_t seed = 0;
    std::int32_t image_count = 0;
    bool shared = false;
    bool adopted_the_published_cache = false;
    std::vector<std::uint8_t> pixels;
};

// A renderer's whole life as a host thread leads it: made, given the published options when
// it is to share the cache, established, drawn through (established again where the plan
// says), and destroyed. A sharer does every step that touches the cache under sharers_lock;
// an independent renderer takes no lock at all.
Drawn draw_through_own_renderer(const Drawing_Plan& plan,
                                const Image_Filter_Renderer* publisher,
                                std::mutex& sharers_lock) {
    Drawn drawn;
    drawn.seed = plan.seed;
    drawn.image_count = static_cast<std::int32_t>(plan.images.size());
    drawn.shared = publisher != nullptr;
    Plan_Chain chain(plan);
    // Held through one step of a sharer; a renderer of its own needs none.
    const auto step_lock = [&] {
        return drawn.shared ? std::unique_lock<std::mutex>(sharers_lock)
                            : std::unique_lock<std::mutex>();
    };

    {
        const auto hold = step_lock();
        if (drawn.shared)
            chain.hand_on_options_of(*publisher);
        chain.plugin().establish_all();
        // Tested on the pointer itself: GCC 12 at -O3 cannot tell that shared means non-null,
        // and warns (an error here) of a read through a null publisher.
        if (publisher != nullptr)
            drawn.adopted_the_published_cache =
                    state_of(static_cast<Image_Filter_Renderer&>(chain.plugin())).mask_cache ==
                    state_of(*publisher).mask_cache;
    }
    for (const Planned_Image& image : plan.images) {
        const auto hold = step_lock();
        if (image.establish_first)
            chain.plugin().establish_all();
        chain.draw(image);
    }
    drawn.pixels = chain.framebuffer_bytes();
    const auto hold = step_lock();
    chain.destroy_plugin();
    return drawn;
}

using Threaded_Drawing = Host_Test;

// Drawing threads each draw a seeded plan of clipped images into a framebuffer of their own:
// three share the cache a publisher renderer made (under one lock), two draw alone (no lock),
// and two more keep making short-lived renderers, half of them joining the sharers for a few
// images. Every framebuffer must equal a replay of its plan on one thread with a cache of its
// own: sharing, emptying and recycling the cache from other threads changes no pixel.
// IMAGE_FILTER_RANDOM_CASES sets how many images each drawing thread draws.
TEST_F(Threaded_Drawing, every_framebuffer_matches_its_single_thread_replay_across_threads) {
    constexpr std::int32_t sharers = 3, loners = 2, churners = 2, lives_per_churner = 20;
    const auto images = static_cast<std::int32_t>(random_case_count(100));

    // The publisher is never drawn through: it stands for the first window, whose cache the
    // others adopt, and outlives every thread.
    const Drawing_Plan publisher_plan = make_drawing_plan(1, 0);
    Plan_Chain publisher(publisher_plan);
    publisher.plugin().establish_all();
    auto& published = static_cast<Image_Filter_Renderer&>(publisher.plugin());
    ASSERT_TRUE(state_of(published).mask_cache);

    std::mutex sharers_lock;
    std::vector<std::vector<Drawn>> drawn(sharers + loners + churners);
    std::vector<std::thread> threads;
    for (std::int32_t t = 0; t < sharers + loners; ++t) {
        threads.emplace_back([&, t] {
            const Drawing_Plan plan =
                    make_drawing_plan(100u + static_cast<std::uint32_t>(t), images);
            drawn[static_cast<std::size_t>(t)].push_back(draw_through_own_renderer(
                    plan, t < sharers ? &published : nullptr, sharers_lock));
        });
    }
    for (std::int32_t t = sharers + loners; t < sharers + loners + churners; ++t) {
        threads.emplace_back([&, t] {
            for (std::int32_t life = 0; life < lives_per_churner; ++life) {
                const auto seed = static_cast<std::uint32_t>(1000 * t + life);
                const Drawing_Plan plan = make_drawing_plan(seed, 3);
                drawn[static_cast<std::size_t>(t)].push_back(draw_through_own_renderer(
                        plan, life % 2 == 0 ? &published : nullptr, sharers_lock));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (const std::vector<Drawn>& of_thread : drawn) {
        for (const Drawn& d : of_thread) {
            SCOPED_TRACE("seed " + std::to_string(d.seed) + (d.shared ? ", shared" : ", alone"));
            EXPECT_EQ(d.adopted_the_published_cache, d.shared);
            const Drawing_Plan plan = make_drawing_plan(d.seed, d.image_count);
            // Alone and after every thread has ended: the single-thread replay.
            const Drawn replay = draw_through_own_renderer(plan, nullptr, sharers_lock);
            EXPECT_EQ(framebuffer_difference(d.pixels, replay.pixels), "");
            if (d.image_count >= 20) {
                EXPECT_TRUE(std::any_of(d.pixels.begin(), d.pixels.end(), [](std::uint8_t byte) {
                    return byte != 0;
                })) << "nothing was drawn, so nothing was compared";
            }
        }
    }
}

} // namespace
