// Every writer and handler on rows of every length up to past two vectors and a mask word,
// for rectangles over every edge, with the colour buffer's rows, the source rows' visible
// parts and the mask block each meeting an inaccessible page: a byte read or stored past what
// the call may touch faults, and what it does store must be the reference's.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/contract/vx_rendition.h"

#include "masks/mask_cache.h"
#include "tests/support/contour_sets.h"
#include "tests/support/guard_pages.h"
#include "tests/support/image_writers.h"
#include "tests/support/mask_seeding.h"
#include "tests/support/pixel_fixture.h"
#include "tests/support/reference_writers.h"
#include "tests/support/renderer_state.h"

namespace {

constexpr std::uint8_t magic = 245;
constexpr std::int32_t buffer_height = 3;

// How far the image reaches past each edge of the buffer; negative keeps it inside.
struct Overhang {
    const char* what;
    std::int32_t left, right, top, bottom;
};

// clang-format off
constexpr Overhang overhangs[] = {
    {"the buffer exactly",      0,  0, 0, 0},
    {"over the left edge",      3,  0, 0, 0},
    {"over the right edge",     0,  3, 0, 0},
    {"over the top and bottom", 0,  0, 2, 2},
    {"over every edge",         3,  3, 2, 2},
    {"inside the side columns", -1, -1, 0, -1},
};
// clang-format on

class Guarded_Drawing : public Pixel_Test {
protected:
    Guarded_Drawing() {
        use_known_inverse_index();
        state_of(*renderer_).magic_color_index = magic;
    }

    // A mask of random bits for a new clip region, in a new cache, as wide and high as the
    // buffer and with its last column and row suppressed, as seed_mask builds it. The
    // cache builds it in the host's memory, not between guard pages: AddressSanitizer watches
    // its ends.
    void install_mask(std::int32_t width, std::mt19937& random) {
        Mask_Cache_Handle cache = Mask_Cache::create();
        const std::optional<Seeded_Mask> mask = seed_mask(*cache, width, buffer_height);
        ASSERT_TRUE(mask);
        rendition_.clip_region = mask->region;
        state_of(*renderer_).window_width = width;
        state_of(*renderer_).window_height = buffer_height;
        state_of(*renderer_).mask_cache = cache;
        reference_mask_.assign(buffer_height, std::vector<bool>(static_cast<std::size_t>(width)));
        for (std::int32_t y = 0; y < buffer_height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                if (random() % 3 == 0 || x == width - 1 || y == buffer_height - 1) {
                    mask->set(x, y);
                    reference_mask_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                            true;
                }
    }

    void draw(const Image_Entry_Point& point, std::int32_t n, Guard guard, const Overhang& o) {
        std::mt19937 random(static_cast<std::uint32_t>(n * 131 + (guard == Guard::after)));
        const std::int32_t size = point.rgb32 ? 4 : 1;
        const VX_DCI_Point start{-o.left, buffer_height - 1 + o.top, 0.0f};
        const std::int32_t columns = n + o.left + o.right;
        const std::int32_t rows = buffer_height + o.top + o.bottom;
        const VX_DCI_Point end{start.x + columns - 1, start.y - rows + 1, 0.0f};

        // Transparent pixels in runs, and every other pixel opaque.
        const std::int32_t stride = std::max(columns, 0) * size;
        std::vector<std::uint8_t> plain(
                static_cast<std::size_t>(std::max(stride * std::max(rows, 1), 4)));
        for (std::uint8_t& byte : plain)
            byte = static_cast<std::uint8_t>(random() % 200 + 1);
        for (std::int32_t k = 0; k < rows; ++k)
            for (std::int32_t i = 0; i < columns; ++i)
                if ((i / 5 + k) % 3 == 0)
                    plain[static_cast<std::size_t>(k * stride + i * size + size - 1)] =
                            point.rgb32 ? 0 : magic;

        rendition_ = VX_Rendition();
        rendition_.draw_mode = n % 2 == 0 ? VX_Rendition::plain_draw_mode : 1;
        const bool hatched = point.handler ? n % 2 == 1 : point.hatched;
        state_of(*renderer_).color_buffer.release();
        state_of(*renderer_).mask_cache.release();
        downstream_.calls.clear();

        // Only the part inside the buffer is visible to a colour-buffer writer; a forwarding
        // one reads the whole image.
        Guarded_Source::Visible visible{0, rows - 1, 0, columns - 1};
        Guarded_Rows_Image* buffer = nullptr;
        bool masked = false;
        if (!point.forwarded) {
            visible = {std::max(start.y - (buffer_height - 1), 0), std::min(start.y, rows - 1),
                       std::max(-start.x, 0), std::min(n - 1 - start.x, columns - 1)};
            buffer = new Guarded_Rows_Image(
                    n, buffer_height, point.rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8,
                    guard, static_cast<std::uint32_t>(n));
            state_of(*renderer_).color_buffer = buffer;
            masked = point.masked || n % 3 != 0;
            if (masked)
                install_mask(n, random);
        }
        const Guarded_Source source(plain.data(), stride, rows, size, visible, guard, n % 4 == 1);
        const Reference_Image reference{start, end, stride, plain.data()};
        Reference_Picture expected;
        if (buffer != nullptr) {
            expected = buffer->contents();
            reference_buffered_write(expected, reference, point.rgb32, hatched, start, magic,
                                     state_of(*renderer_).inverse_index,
                                     masked ? &reference_mask_ : nullptr);
        }

        point.call(*renderer_,
                   {&rendition_, start, end, source.row_bytes(), source.pixels(), start});

        if (buffer != nullptr) {
            EXPECT_EQ(buffer->contents(), expected);
            EXPECT_TRUE(buffer->canaries_intact());
            return;
        }
        const std::vector<Recorded_Call> runs = reference_forwarded_runs(
                reference, point.rgb32, hatched, magic, state_of(*renderer_).inverse_index);
        ASSERT_EQ(downstream_.calls.size(), runs.size());
        for (std::size_t c = 0; c < runs.size(); ++c) {
            const Recorded_Call& got = downstream_.calls[c];
            EXPECT_EQ(got.action, runs[c].action);
            EXPECT_EQ(got.start.x, runs[c].start.x);
            EXPECT_EQ(got.start.y, runs[c].start.y);
            EXPECT_EQ(got.end.x, runs[c].end.x);
            EXPECT_EQ(got.row_bytes, runs[c].row_bytes);
            EXPECT_EQ(got.pixels, runs[c].pixels) << "run " << c;
        }
    }

    VX_Rendition rendition_;
    Reference_Mask reference_mask_;
};

TEST_F(Guarded_Drawing, every_writer_and_handler_stays_inside_what_it_may_touch) {
    for (const Image_Entry_Point& point : image_entry_points()) {
        for (const Guard guard : {Guard::after, Guard::before}) {
            for (std::int32_t n = 1; n <= 72; ++n) {
                for (const Overhang& overhang : overhangs) {
                    SCOPED_TRACE(std::string(point.name) + ", " +
                                 (guard == Guard::after ? "guard after" : "guard before") +
                                 ", row of " + std::to_string(n) + ", " + overhang.what);
                    draw(point, n, guard, overhang);
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

} // namespace
