// What one small image costs beyond its pixels: no allocation of any kind, and no lock beyond
// the retain and release of the colour-buffer handle each writer holds for its call.
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_rendition.h"

#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/heap_counter.h"
#include "tests/support/host_fixture.h"
#include "tests/support/image_actions.h"
#include "tests/support/mask_seeding.h"
#include "tests/support/renderer_state.h"

namespace {

// A downstream whose actions 97 and 101 only count the pixels they receive, so that the
// downstream itself allocates nothing.
class Counting_Renderer : public Image_Action_Receiver<Counting_Renderer> {
public:
    using Image_Action_Receiver::Image_Action_Receiver;

    void receive(const Image_Action_Call& call) { pixels += call.end->x - call.start->x + 1; }

    std::int64_t pixels = 0;
};

enum class Handler { rgb32_buffered, index8_buffered, rgb32_forwarded, index8_forwarded };

class Small_Calls : public Host_Test {
protected:
    Small_Calls() : downstream_(&owner_, {}), renderer_(&downstream_) {
        for (std::int32_t k = 0; k < 256; ++k)
            state_of(renderer_).inverse_index[k] = static_cast<std::uint8_t>(255 - k);
        state_of(renderer_).inverse_ready = true;
        state_of(renderer_).magic_color_index = 245;
    }

    // A colour buffer of the handler's kind and, when clipped, a clip region whose mask is
    // already the head of the cache, every bit clear.
    void prepare(bool rgb32, bool clipped) {
        state_of(renderer_).color_buffer = VX_Shared_Image(
                32, 32, rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8, 0, nullptr, false);
        rendition_.clip_region.release();
        state_of(renderer_).mask_cache.release();
        if (!clipped)
            return;
        state_of(renderer_).mask_cache = Mask_Cache::create();
        const std::optional<Seeded_Mask> mask = seed_mask(*state_of(renderer_).mask_cache, 33, 33);
        ASSERT_TRUE(mask);
        rendition_.clip_region = mask->region;
        state_of(renderer_).window_width = mask->view.width;
        state_of(renderer_).window_height = mask->view.height;
    }

    void call(Handler handler, std::int32_t side) {
        const VX_DCI_Point start{3, side + 2, 0.0f};
        const VX_DCI_Point end{3 + side - 1, 3, 0.0f};
        const auto* rgb32 = reinterpret_cast<const VX_RGB32*>(pixels_.data());
        switch (handler) {
        case Handler::rgb32_buffered:
            Image_Filter_Renderer::draw_rgb32_buffered(&renderer_, &rendition_, &start, &end,
                                                       side * 4, rgb32, 4, nullptr);
            break;
        case Handler::index8_buffered:
            Image_Filter_Renderer::draw_index8_buffered(&renderer_, &rendition_, &start, &end, side,
                                                        pixels_.data());
            break;
        case Handler::rgb32_forwarded:
            Image_Filter_Renderer::draw_rgb32_forwarded(&renderer_, &rendition_, &start, &end,
                                                        side * 4, rgb32, 4, nullptr);
            break;
        case Handler::index8_forwarded:
            Image_Filter_Renderer::draw_index8_forwarded(&renderer_, &rendition_, &start, &end,
                                                         side, pixels_.data());
            break;
        }
    }

    VX_Owner owner_;
    Counting_Renderer downstream_;
    Image_Filter_Renderer renderer_;
    VX_Rendition rendition_;
    // Opaque in both formats (alpha 0x11, never the magic index).
    std::vector<std::uint8_t> pixels_ = std::vector<std::uint8_t>(16 * 16 * 4, 0x11);
};

TEST_F(Small_Calls, allocate_nothing_and_lock_only_for_the_colour_buffer_handles) {
    struct Case {
        const char* what;
        Handler handler;
        bool clipped;
        // Retains and releases of colour-buffer handles: one handle for the call, clipped
        // or not.
        std::int64_t locks;
    };
    // clang-format off
    const Case cases[] = {
        {"rgb32 buffered",           Handler::rgb32_buffered,   false, 2},
        {"rgb32 buffered, masked",   Handler::rgb32_buffered,   true,  2},
        {"index8 buffered",          Handler::index8_buffered,  false, 2},
        {"index8 buffered, masked",  Handler::index8_buffered,  true,  2},
        {"rgb32 forwarded",          Handler::rgb32_forwarded,  false, 0},
        {"index8 forwarded",         Handler::index8_forwarded, false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (const std::int32_t draw_mode : {VX_Rendition::plain_draw_mode, 2}) {
            for (const std::int32_t side : {1, 16}) {
                SCOPED_TRACE(std::string(c.what) + (draw_mode == 2 ? ", hatched, " : ", ") +
                             std::to_string(side) + " x " + std::to_string(side));
                const bool rgb32 = c.handler == Handler::rgb32_buffered ||
                                   c.handler == Handler::rgb32_forwarded;
                prepare(rgb32, c.clipped);
                rendition_.draw_mode = draw_mode;
                const std::int64_t heap = heap_allocations();
                const std::int64_t host = vx_standin::allocation_count();
                const std::int64_t locks = vx_standin::lock_operations();
                const std::int64_t drawn = downstream_.pixels;
                call(c.handler, side);
                EXPECT_EQ(vx_standin::lock_operations() - locks, c.locks);
                EXPECT_EQ(heap_allocations() - heap, 0);
                EXPECT_EQ(vx_standin::allocation_count() - host, 0);
                if (c.handler == Handler::rgb32_forwarded || c.handler == Handler::index8_forwarded)
                    EXPECT_EQ(downstream_.pixels - drawn, side * side);
                else // the buffer starts all 0, and its pixel (3, 3) is drawn, inverted or not
                    EXPECT_NE(state_of(renderer_).color_buffer->rows[3][rgb32 ? 12 : 3], 0);
            }
        }
    }
}

} // namespace
