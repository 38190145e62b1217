#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

#include "host/contract/vx_image.h"

#include "tests/support/guard_pages.h"
#include "tests/support/host_fixture.h"

namespace {

using Guard_Pages = Host_Test;

// A guard that does not fault would let every test built on it pass for nothing: one byte past
// the end, or one before the start, must stop the process, and the bytes themselves must not.
TEST_F(Guard_Pages, one_byte_past_a_guarded_edge_faults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto touch = [](const volatile std::uint8_t* byte) { return *byte; };
    for (const Guard guard : {Guard::after, Guard::before}) {
        SCOPED_TRACE(guard == Guard::after ? "after" : "before");
        const VX_Shared_Image buffer(new Guarded_Rows_Image(5, 3, VX_Image_Format_RGB32, guard, 1));
        const VX_Shared_Image mask(new Guarded_Mask(64, 3, guard));
        const std::vector<std::uint8_t> plain(3 * 20, 7);
        const Guarded_Source source(plain.data(), 20, 3, 4, {0, 1, 1, 3}, guard, true);
        for (std::int32_t y = 0; y < 3; ++y) {
            touch(buffer->rows[y]);
            touch(buffer->rows[y] + 19);
            touch(mask->rows[y]);
            touch(mask->rows[y] + 7);
        }
        for (std::int32_t k = 0; k < 2; ++k) {
            touch(source.pixels() + k * source.row_bytes() + 4);
            touch(source.pixels() + k * source.row_bytes() + 15);
        }
        if (guard == Guard::after) {
            EXPECT_DEATH(touch(buffer->rows[1] + 20), "");
            EXPECT_DEATH(touch(mask->rows[0] + 8), "");
            EXPECT_DEATH(touch(source.pixels() + source.row_bytes() + 16), "");
        } else {
            EXPECT_DEATH(touch(buffer->rows[1] - 1), "");
            EXPECT_DEATH(touch(mask->rows[2] - 1), "");
            EXPECT_DEATH(touch(source.pixels() + source.row_bytes() + 3), "");
        }
        // A row outside the visible part cannot be read at all.
        EXPECT_DEATH(touch(source.pixels() + 2 * source.row_bytes() + 4), "");
    }
}

} // namespace
