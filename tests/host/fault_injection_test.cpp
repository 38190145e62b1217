#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>

#include "host/contract/vx_contour.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_string.h"

#include "tests/support/host_fixture.h"

namespace {

using Fault_Injection = Host_Test;

VX_Contour_Set square(float x0, float y0, float x1, float y1) {
    const VX_Point corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    return VX_Contour_Set(4, corners, true);
}

// True when the host made the thing whole; false when it answered null, left it empty or
// threw std::bad_alloc, as it documents for a failed allocation.
bool made(const std::function<bool()>& make) {
    // Only std::bad_alloc counts as a failed allocation; any other exception passes through and
    // fails the test.
    try {
        return make();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

TEST_F(Fault_Injection, counts_and_fails_every_kind_of_host_allocation) {
    struct Case {
        const char* what;
        std::int64_t allocations;
        std::function<bool()> make;
    };
    // The counts are exact, so a host type that allocates more or less often needs its number
    // changed here.
    const Case cases[] = {
            {"counted object", 1,
             [] { return bool(VX_Option_Value_Handle(new VX_Option_Value(std::int32_t{3}))); }},
            // The object, its pixels and its row table.
            {"image", 3,
             [] {
                 const VX_Shared_Image image(5, 3, VX_Image_Format_Index8, 0, nullptr, false);
                 // The object alone is not enough: an image without its row table must count as
                 // not made.
                 return image && image->rows != nullptr && image->width == 5;
             }},
            // The object, its point counts and its points.
            {"contour set", 3, [] { return bool(square(0, 0, 4, 4)); }},
            {"long string", 1,
             [] { return VX_String("a name too long for the string itself").view().size() > 0; }},
            // The option's value, the table's room for it, the stored option.
            {"option in a table", 3,
             [] {
                 VX_Option_Table table;
                 const VX_Option* stored =
                         table.add(VX_Option("Use Mask", VX_Option_Enum::local, true));
                 return stored != nullptr && stored->value() != nullptr;
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t before = vx_standin::allocation_count();
        EXPECT_TRUE(made(c.make));
        EXPECT_EQ(vx_standin::allocation_count() - before, c.allocations);
        // Fails each allocation in turn. For the image, n runs through 0, 1 and 2, and each time
        // the result must be incomplete and the armed failure used up.
        for (std::int64_t n = 0; n < c.allocations; ++n) {
            vx_standin::fail_allocation_after(n);
            EXPECT_FALSE(made(c.make)) << "failing allocation " << n;
            EXPECT_FALSE(vx_standin::allocation_failure_pending());
        }
        // With as many allocations let through as the case needs, it succeeds and the failure
        // stays armed. That must be cleared before the next case.
        vx_standin::fail_allocation_after(c.allocations);
        EXPECT_TRUE(made(c.make));
        EXPECT_TRUE(vx_standin::allocation_failure_pending()) << "one past the last is not reached";
        vx_standin::fail_allocation_after(-1);
        EXPECT_FALSE(vx_standin::allocation_failure_pending());
    }
}

TEST_F(Fault_Injection, the_contour_operation_throws_rather_than_answering_null_for_no_memory) {
    const VX_Contour_Set region = square(2, 2, 30, 30);
    const VX_Contour_Set window = square(0, 0, 19, 9);
    // Every allocation the restriction makes, until it makes no more.
    std::int64_t n = 0;
    // Raises n until the armed failure is no longer reached. At that point n equals the number of
    // allocations a complete restriction makes.
    for (;; ++n) {
        vx_standin::fail_allocation_after(n);
        try {
            const VX_Contour_Set inside(
                    region->process(VX_Contour_Operation_Restrict, window.get()));
            // No longer pending means the failure struck, so a normal return, null included, would
            // have hidden it.
            if (!vx_standin::allocation_failure_pending())
                ADD_FAILURE() << "allocation " << n << " failed and process answered normally";
        } catch (const std::bad_alloc&) {
            // Still pending here would mean that the exception came from somewhere other than the
            // armed failure.
            EXPECT_FALSE(vx_standin::allocation_failure_pending());
        }
        if (vx_standin::allocation_failure_pending())
            break;
    }
    EXPECT_GE(n, 3) << "its working storage and its result come from the host allocator";
}

TEST_F(Fault_Injection, throws_from_the_chosen_call_of_process_or_triangulate_once) {
    const VX_Contour_Set region = square(2, 2, 8, 8);
    const VX_Contour_Set window = square(0, 0, 19, 9);
    const auto no_triangle = [](const VX_Point*, const VX_Point*, const VX_Point*, void*) {};
    const std::function<void()> calls[] = {
            [&] { VX_Contour_Set(region->process(VX_Contour_Operation_Restrict, window.get())); },
            [&] { region->triangulate(no_triangle, nullptr); },
    };
    // In the same order as calls, so k selects a matching pair and 1 - k the other operation.
    const vx_standin::Host_Call kinds[] = {vx_standin::Host_Call::contour_process,
                                           vx_standin::Host_Call::triangulate};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::int64_t before = vx_standin::host_call_count(kinds[k]);
        // Lets one call through: the first succeeds, the second throws and the third succeeds
        // again. All three are counted, the throwing one too.
        vx_standin::throw_from_call_after(kinds[k], 1);
        EXPECT_NO_THROW(calls[k]());
        EXPECT_THROW(calls[k](), std::bad_alloc);
        EXPECT_NO_THROW(calls[k]());
        EXPECT_NO_THROW(calls[1 - k]()) << "the other operation is not affected";
        EXPECT_EQ(vx_standin::host_call_count(kinds[k]) - before, 3);
        // Arms the very next call and disarms it again, so the call after this must not throw.
        vx_standin::throw_from_call_after(kinds[k], 0);
        vx_standin::throw_from_call_after(kinds[k], -1);
        EXPECT_NO_THROW(calls[k]());
    }
    EXPECT_EQ(vx_standin::contour_process_calls(),
              vx_standin::host_call_count(vx_standin::Host_Call::contour_process));
}

TEST_F(Fault_Injection, hands_a_released_block_back_to_the_next_allocation_of_its_size) {
    vx_standin::reuse_released_blocks(true);
    void* first = VX_Memory::allocate(40);
    void* other = VX_Memory::allocate(24);
    VX_Memory::release(first, 40);
    VX_Memory::release(other, 24);
    // The block of 24 was released last, yet the block of 40 comes back, so the size decides and
    // not the order of release.
    void* again = VX_Memory::allocate(40);
    EXPECT_EQ(again, first);
    void* next = VX_Memory::allocate(40);
    EXPECT_NE(next, first) << "a block is handed back once";
    VX_Memory::release(again, 40);
    VX_Memory::release(next, 40);

    // Objects too: one made right after another died takes its address.
    const VX_Option_Value* dead = nullptr;
    {
        const VX_Option_Value_Handle value(new VX_Option_Value(std::int32_t{1}));
        // Kept only to compare addresses; the object is destroyed at the end of this block and
        // must not be read through it.
        dead = value.get();
    }
    const VX_Option_Value_Handle successor(new VX_Option_Value(std::int32_t{2}));
    EXPECT_EQ(successor.get(), dead);
}

TEST_F(Fault_Injection, the_host_fixture_clears_every_fault_when_a_test_ends) {
    const VX_Contour_Set region = square(2, 2, 8, 8);
    vx_standin::fail_allocation_after(5);
    vx_standin::throw_from_call_after(vx_standin::Host_Call::triangulate, 0);
    vx_standin::reuse_released_blocks(true);
    // Called by hand to see its effect within the test. The framework calls it again afterwards,
    // so it must bear running twice.
    TearDown();
    EXPECT_FALSE(vx_standin::allocation_failure_pending());
    EXPECT_NO_THROW(region->triangulate(
            [](const VX_Point*, const VX_Point*, const VX_Point*, void*) {}, nullptr));
    // Each square takes three allocations, 24 in all, which is well past the five let through
    // above. A failure left armed would therefore show.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(made([] { return bool(square(0, 0, 1, 1)); }));
}

} // namespace
