#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/contract/vl_module.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_renderer.h"

#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/cache_list_check.h"
#include "tests/support/contour_sets.h"
#include "tests/support/host_fixture.h"
#include "tests/support/mask_support.h"
#include "tests/support/renderer_state.h"

namespace {

using Shared_Mask_Cache = Host_Test;

// The keys from the most recent mask to the least, the list checked whole.
std::vector<std::int32_t> keys(const Mask_Cache& cache) {
    EXPECT_TRUE(cache_list_intact(cache));
    return listed_keys(cache);
}

// The most recently used mask; the cache must not be empty.
Listed_Mask most_recent(const Mask_Cache& cache) {
    const std::vector<Listed_Mask> masks = listed_masks(cache);
    EXPECT_FALSE(masks.empty());
    return masks.empty() ? Listed_Mask{} : masks.front();
}

TEST_F(Shared_Mask_Cache, keeps_the_four_most_recent_regions_and_recycles_the_oldest) {
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    ASSERT_TRUE(cache);
    std::vector<VX_Contour_Set> r;
    for (int i = 0; i < 5; ++i)
        r.push_back(rectangle_region(static_cast<float>(i), 0, 10, 10));
    const auto id = [&](int i) { return r[static_cast<std::size_t>(i - 1)]->id; };

    // Each step: the region asked for, the list after it, and whether a mask was built.
    struct Step {
        int region;
        std::vector<int> list;
        bool builds;
    };
    const Step steps[] = {
            {1, {1}, true},          {2, {2, 1}, true},        {3, {3, 2, 1}, true},
            {4, {4, 3, 2, 1}, true}, {1, {1, 4, 3, 2}, false}, {1, {1, 4, 3, 2}, false},
            {5, {5, 1, 4, 3}, true}, {3, {3, 5, 1, 4}, false},
    };
    const Mask_Cache_Entry* r2_entry = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE("request R" + std::to_string(s.region));
        // Keys, not region addresses: a recycled entry's new region may sit where its old one did.
        const std::vector<std::int32_t> keys_before = keys(*cache);
        const std::vector<Listed_Mask> before = listed_masks(*cache);
        if (s.region == 5) {
            ASSERT_FALSE(before.empty());
            r2_entry = before.back().entry;
        }
        const std::uint8_t* tail_bits = before.empty() ? nullptr : before.back().view.row_zero.byte;

        const std::optional<Mask_View> view =
                cache->find_or_build(r[static_cast<std::size_t>(s.region - 1)], 20, 10);
        ASSERT_TRUE(view);

        std::vector<std::int32_t> expected;
        for (int k : s.list)
            expected.push_back(id(k));
        EXPECT_EQ(keys(*cache), expected);
        const Listed_Mask head = most_recent(*cache);
        EXPECT_EQ(view->row_zero.byte, head.view.row_zero.byte) << "the view is of another mask";
        const bool built =
                std::find(keys_before.begin(), keys_before.end(), head.key) == keys_before.end();
        EXPECT_EQ(built, s.builds);
        if (s.region == 5) {
            // The entry of R2 is the one reused, with its image at the unchanged size.
            EXPECT_EQ(head.entry, r2_entry);
            EXPECT_EQ(head.view.row_zero.byte, tail_bits);
        }
    }
}

// Sharers in front of windows of other sizes ask for one region at each size: each size is a
// mask of its own, and a request never answers a mask built at another size.
// A caller that can often do without a mask is asked only on a miss, once, and a refusal
// leaves the cache as it was.
TEST_F(Shared_Mask_Cache, asks_whether_to_build_only_when_it_holds_no_such_mask) {
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    const VX_Contour_Set region = rectangle_region(0, 0, 4, 4);
    int asked = 0;
    const auto refuse = [&] {
        ++asked;
        return false;
    };
    const auto accept = [&] {
        ++asked;
        return true;
    };
    EXPECT_FALSE(cache->find_or_build_if(region, 20, 10, refuse));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(keys(*cache).empty());
    EXPECT_TRUE(cache->find_or_build_if(region, 20, 10, accept));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(cache->find_or_build_if(region, 20, 10, refuse)) << "a hit answers unasked";
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(cache->find_or_build_if(region, 30, 10, refuse)) << "another size misses";
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(cache->find_or_build_if(VX_Contour_Set(), 20, 10, accept));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(keys(*cache), std::vector<std::int32_t>{region->id});
}

TEST_F(Shared_Mask_Cache, finds_a_mask_by_region_and_window_size_and_clear_empties_it) {
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    cache->clear();
    EXPECT_TRUE(keys(*cache).empty());
    const VX_Contour_Set region = rectangle_region(0, 0, 4, 4);
    EXPECT_FALSE(cache->find(region, 20, 10)) << "find builds nothing";
    const std::optional<Mask_View> small = cache->find_or_build(region, 20, 10);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 20);
    EXPECT_FALSE(cache->find(region, 30, 30));
    EXPECT_FALSE(cache->find(region, 20, 11));
    const std::optional<Mask_View> large = cache->find_or_build(region, 30, 30);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 30);
    EXPECT_EQ(large->height, 30);
    EXPECT_EQ(keys(*cache), (std::vector<std::int32_t>{region->id, region->id}));
    const std::optional<Mask_View> again = cache->find(region, 20, 10);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->row_zero.byte, small->row_zero.byte) << "a hit answers the mask it holds";
    EXPECT_EQ(most_recent(*cache).width, 20) << "a hit is made the most recent";

    cache->clear();
    EXPECT_TRUE(keys(*cache).empty());
    EXPECT_FALSE(cache->find(region, 20, 10));
    EXPECT_TRUE(cache->find_or_build(region, 30, 30));
    EXPECT_EQ(keys(*cache).size(), 1u);
    EXPECT_FALSE(cache->find_or_build(VX_Contour_Set(), 30, 30));
    EXPECT_FALSE(cache->find(VX_Contour_Set(), 30, 30));
}

// Masks are found by the region's id, never by its contours: a second region given the first
// one's id finds the first one's mask, until the cache is emptied (as binding it at an
// establishment does). Hence the host's duty to keep an id to one region while its mask may be
// cached.
TEST_F(Shared_Mask_Cache, a_region_id_given_again_finds_the_old_mask_until_the_cache_is_emptied) {
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    const VX_Contour_Set first = rectangle_region(0, 0, 4, 4);
    const std::optional<Mask_View> built = cache->find_or_build(first, 20, 10);
    ASSERT_TRUE(built);
    const Pixel_Span first_columns = built->visible_columns[1];
    // The host's ids come round to the first region's.
    const std::int32_t saved = VEXEL.next_id;
    VEXEL.next_id = first->id - 1;
    const VX_Contour_Set second = rectangle_region(2, 2, 9, 9);
    VEXEL.next_id = saved;
    ASSERT_EQ(second->id, first->id);
    const std::optional<Mask_View> found = cache->find_or_build(second, 20, 10);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->row_zero.byte, built->row_zero.byte) << "the first region's mask";
    EXPECT_EQ(found->visible_columns[1].stop, first_columns.stop);
    cache->clear();
    const std::optional<Mask_View> rebuilt = cache->find_or_build(second, 20, 10);
    ASSERT_TRUE(rebuilt);
    ASSERT_NE(rebuilt->visible_columns, nullptr);
    EXPECT_EQ(rebuilt->visible_columns[3].stop, 9) << "the second region's own mask";
}

TEST_F(Shared_Mask_Cache, a_failed_allocation_lists_no_unbuilt_entry) {
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    std::vector<VX_Contour_Set> r;
    for (int i = 0; i < 6; ++i)
        r.push_back(rectangle_region(static_cast<float>(i), 0, 10, 10));
    // The entry itself, then its mask image.
    for (const std::int64_t after : {0, 1}) {
        vx_standin::fail_allocation_after(after);
        EXPECT_FALSE(cache->find_or_build(r[0], 20, 10));
        EXPECT_TRUE(keys(*cache).empty());
    }
    for (int i = 0; i < 4; ++i)
        cache->find_or_build(r[static_cast<std::size_t>(i)], 20, 10);
    // Recycling at a new size needs a new image; without one the old entry goes.
    vx_standin::fail_allocation_after(0);
    EXPECT_FALSE(cache->find_or_build(r[4], 25, 10));
    EXPECT_EQ(keys(*cache), (std::vector<std::int32_t>{r[3]->id, r[2]->id, r[1]->id}));
    EXPECT_TRUE(cache->find_or_build(r[5], 25, 10));
    EXPECT_EQ(keys(*cache).size(), 4u);
}

TEST_F(Shared_Mask_Cache, a_clone_starts_empty_and_lives_apart_from_its_source) {
    VX_Handle<Mask_Cache> source = Mask_Cache::create();
    const VX_Contour_Set region = rectangle_region(0, 0, 4, 4);
    source->find_or_build(region, 20, 10);
    VX_Handle<Mask_Cache> copy(source->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->reference_count, 1);
    EXPECT_NE(copy->id, source->id);
    EXPECT_TRUE(keys(*copy).empty());
    EXPECT_EQ(keys(*source).size(), 1u);

    copy->find_or_build(region, 20, 10);
    EXPECT_NE(most_recent(*copy).entry, most_recent(*source).entry);
    source.release();
    EXPECT_EQ(keys(*copy), std::vector<std::int32_t>{region->id});
    EXPECT_EQ(most_recent(*copy).width, 20);

    vx_standin::fail_allocation_after(0);
    EXPECT_EQ(copy->clone(), nullptr);
    vx_standin::fail_allocation_after(0);
    EXPECT_FALSE(Mask_Cache::create());
}

// A region that leaves the window and crosses itself, so that building its mask restricts it,
// makes crossing points and fills many triangles.
VX_Contour_Set crossing_region() {
    const VX_Point points[] = {{-6, 4, 0}, {36, 2, 0}, {8, 27, 0}, {20, -5, 0}, {30, 33, 0}};
    return VX_Contour_Set(5, points, true);
}

// Asks a cache for region while one fault strikes, then again with memory back; with full,
// four other regions are listed first, so the request recycles the oldest entry. Answers
// whether the fault was reached.
bool request_through_a_fault(const VX_Contour_Set& region,
                             bool full,
                             const std::function<void()>& arm,
                             const Bit_Grid& clean) {
    const VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    std::vector<VX_Contour_Set> others;
    for (int i = 0; full && i < 4; ++i) {
        others.push_back(rectangle_region(static_cast<float>(i), 1, 12, 9));
        cache->find_or_build(others.back(), 40, 30);
    }
    arm();
    bool found = false;
    try {
        found = cache->find_or_build(region, 40, 30).has_value();
    } catch (const std::bad_alloc&) {
    }
    const bool reached = !vx_standin::allocation_failure_pending();
    vx_standin::reset_faults();

    const std::vector<std::int32_t> listed = keys(*cache);
    if (found) {
        EXPECT_EQ(most_recent(*cache).key, region->id);
        EXPECT_EQ(read_mask(*most_recent(*cache).entry->image), clean)
                << "a mask that passed for built";
    } else {
        EXPECT_EQ(std::count(listed.begin(), listed.end(), region->id), 0)
                << "a failed build left its key behind";
    }
    for (std::size_t i = 0; i + 1 < others.size(); ++i)
        EXPECT_EQ(std::count(listed.begin(), listed.end(), others[i + 1]->id), 1)
                << "the failure took an entry it did not recycle";

    EXPECT_TRUE(cache->find_or_build(region, 40, 30));
    const Listed_Mask head = most_recent(*cache);
    EXPECT_EQ(head.key, region->id);
    EXPECT_EQ(read_mask(*head.entry->image), clean);
    EXPECT_TRUE(padding_is(*head.entry->image, true));
    return reached;
}

TEST_F(Shared_Mask_Cache, a_failed_build_leaves_nothing_keyed_and_the_next_request_builds_it) {
    const VX_Contour_Set region = crossing_region();
    Bit_Grid clean;
    {
        const VX_Handle<Mask_Cache> cache = Mask_Cache::create();
        ASSERT_TRUE(cache->find_or_build(region, 40, 30));
        clean = read_mask(*most_recent(*cache).entry->image);
    }
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "recycling the oldest entry" : "into an empty cache");
        const std::int64_t live = vx_standin::object_counters().live;
        for (const vx_standin::Host_Call call :
             {vx_standin::Host_Call::contour_process, vx_standin::Host_Call::triangulate}) {
            SCOPED_TRACE(static_cast<int>(call));
            request_through_a_fault(
                    region, full, [call] { vx_standin::throw_from_call_after(call, 0); }, clean);
        }
        std::int64_t n = 0;
        while (true) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            if (!request_through_a_fault(
                        region, full, [n] { vx_standin::fail_allocation_after(n); }, clean))
                break;
            ++n;
        }
        EXPECT_GT(n, 6) << "the entry, its image and contour and the restriction all allocate";
        EXPECT_EQ(vx_standin::object_counters().live, live) << "counted objects leaked";
    }
}

// A value naming cache, made the one the cache is published through.
VX_Option_Value_Handle publish(Mask_Cache* cache) {
    VX_Option_Value_Handle value(new VX_Option_Value(static_cast<void*>(cache)));
    cache->note_publication(value.get());
    return value;
}

TEST_F(Shared_Mask_Cache, adopts_a_published_cache_only_while_it_lives) {
    VX_Handle<Mask_Cache> first = Mask_Cache::create();
    VX_Handle<Mask_Cache> second = Mask_Cache::create();
    const VX_Option_Value_Handle first_value = publish(first.get());
    const VX_Option_Value_Handle second_value = publish(second.get());
    {
        VX_Handle<Mask_Cache> adopted = Mask_Cache::adopt_published(first_value.get());
        EXPECT_EQ(adopted.get(), first.get());
        EXPECT_EQ(first->reference_count, 2);
        EXPECT_EQ(Mask_Cache::adopt_published(second_value.get()).get(), second.get());
    }
    EXPECT_EQ(first->reference_count, 1);
    // Naming a cache is not publishing it, and a value of another kind names nothing.
    const VX_Option_Value_Handle unpublished(new VX_Option_Value(static_cast<void*>(first.get())));
    EXPECT_FALSE(Mask_Cache::adopt_published(unpublished.get()));
    first->note_publication(second_value.get());
    EXPECT_EQ(Mask_Cache::adopt_published(first_value.get()).get(), first.get())
            << "a value naming another cache does not publish this one";
    const VX_Option_Value_Handle number(new VX_Option_Value(std::int32_t{7}));
    EXPECT_FALSE(Mask_Cache::adopt_published(number.get()));
    EXPECT_FALSE(Mask_Cache::adopt_published(nullptr));

    first.release();
    // Only the address is compared, so this is clean under AddressSanitizer.
    EXPECT_FALSE(Mask_Cache::adopt_published(first_value.get()));
    int not_a_cache = 0;
    EXPECT_FALSE(Mask_Cache::adopt_published(
            VX_Option_Value_Handle(new VX_Option_Value(static_cast<void*>(&not_a_cache))).get()));
    EXPECT_EQ(Mask_Cache::adopt_published(second_value.get()).get(), second.get());

    // Nobody holds a fresh clone yet; adopting and dropping it would destroy it.
    Mask_Cache* unheld = second->clone();
    const VX_Option_Value_Handle clone_value = publish(unheld);
    EXPECT_FALSE(Mask_Cache::adopt_published(clone_value.get()));
    const VX_Handle<Mask_Cache> held(unheld);
    EXPECT_EQ(Mask_Cache::adopt_published(clone_value.get()).get(), unheld);
}

TEST_F(Shared_Mask_Cache, a_cache_made_where_a_published_one_died_is_not_adopted_in_its_place) {
    vx_standin::reuse_released_blocks(true);
    VX_Handle<Mask_Cache> dead = Mask_Cache::create();
    const void* address = dead.get();
    const VX_Option_Value_Handle dead_value = publish(dead.get());
    dead.release();
    VX_Handle<Mask_Cache> other = Mask_Cache::create();
    ASSERT_EQ(other.get(), address) << "the stand-in was to hand the block straight back";
    const VX_Option_Value_Handle other_value = publish(other.get());
    EXPECT_FALSE(Mask_Cache::adopt_published(dead_value.get()));
    EXPECT_EQ(other->reference_count, 1);
    EXPECT_EQ(Mask_Cache::adopt_published(other_value.get()).get(), other.get());
}

// One thread keeps publishing caches and dropping them, another keeps adopting whatever is
// published: an adopted cache must be whole, whoever releases it last.
TEST_F(Shared_Mask_Cache, adopting_races_safely_with_the_last_release_across_threads) {
    std::atomic<const VX_Option_Value*> published{nullptr};
    std::atomic<bool> done{false};
    std::int64_t adopted = 0;
    std::thread adopter([&] {
        while (!done.load()) {
            VX_Handle<Mask_Cache> cache = Mask_Cache::adopt_published(published.load());
            if (cache) {
                ++adopted;
                EXPECT_TRUE(cache_list_intact(*cache));
                // The publisher's release changes the count under object_lock at any moment.
                std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
                EXPECT_GE(cache->reference_count, 1);
            }
        }
    });
    // Values stay alive to the end: only the caches they name come and go.
    std::vector<VX_Option_Value_Handle> values;
    for (int i = 0; i < 20000; ++i) {
        VX_Handle<Mask_Cache> cache = Mask_Cache::create();
        values.push_back(publish(cache.get()));
        published.store(values.back().get());
        std::this_thread::yield();
    }
    done.store(true);
    adopter.join();
    RecordProperty("adopted", std::to_string(adopted));
}

class Mask_Available : public Host_Test {
protected:
    Mask_Available() : downstream_(&owner_, VX_Renderer_Options()) {
        VX_Renderer_Data* const location = &downstream_;
        renderer_.reset(static_cast<Image_Filter_Renderer*>(VL_Renderer(&location)));
        state_of(*renderer_).window_width = 40;
        state_of(*renderer_).window_height = 30;
    }
    ~Mask_Available() override { renderer_.reset(); }

    VX_Owner owner_;
    VX_Renderer_Data downstream_;
    std::unique_ptr<Image_Filter_Renderer> renderer_;
};

bool through_mask(Image_Filter_Renderer& renderer, const VX_Contour_Set& region) {
    return renderer.clip_for_image(region, Rectangle_Clip::through_mask).way ==
           Image_Clip::Way::mask;
}

TEST_F(Mask_Available, no_mask_without_a_cache_or_a_clip_region) {
    const VX_Contour_Set region = rectangle_region(0, 0, 4, 4);
    EXPECT_EQ(renderer_->clip_for_image(region).way, Image_Clip::Way::none);
    state_of(*renderer_).mask_cache = Mask_Cache::create();
    EXPECT_EQ(renderer_->clip_for_image(VX_Contour_Set()).way, Image_Clip::Way::none);
    EXPECT_TRUE(keys(*state_of(*renderer_).mask_cache).empty());
}

// A rectangle region is clipped from its corners and builds nothing, but a mask the cache
// already holds for it (built for a masked writer) is taken first: it draws the same pixels,
// and a hit never reads the region's points.
TEST_F(Mask_Available, a_rectangle_goes_through_a_cached_mask_and_otherwise_builds_none) {
    state_of(*renderer_).mask_cache = Mask_Cache::create();
    const Mask_Cache& cache = *state_of(*renderer_).mask_cache;
    const VX_Contour_Set rectangle = rectangle_region(2, 3, 20, 25);
    const Image_Clip arithmetic = renderer_->clip_for_image(rectangle);
    ASSERT_EQ(arithmetic.way, Image_Clip::Way::rectangle);
    EXPECT_EQ(arithmetic.rectangle.left, 2);
    EXPECT_EQ(arithmetic.rectangle.bottom, 25);
    EXPECT_TRUE(keys(cache).empty());
    ASSERT_TRUE(through_mask(*renderer_, rectangle));
    EXPECT_EQ(renderer_->clip_for_image(rectangle).way, Image_Clip::Way::mask);
    EXPECT_EQ(keys(cache), std::vector<std::int32_t>{rectangle->id});
}

TEST_F(Mask_Available, builds_at_the_window_size_and_answers_a_head_hit_unchanged) {
    state_of(*renderer_).mask_cache = Mask_Cache::create();
    const VX_Contour_Set one = rectangle_region(0, 0, 4, 4), two = rectangle_region(1, 1, 5, 5);
    const Mask_Cache& cache = *state_of(*renderer_).mask_cache;
    const Image_Clip clip = renderer_->clip_for_image(one, Rectangle_Clip::through_mask);
    ASSERT_EQ(clip.way, Image_Clip::Way::mask);
    EXPECT_EQ(clip.mask->width, 40);
    EXPECT_EQ(clip.mask->height, 30);
    ASSERT_EQ(keys(cache), std::vector<std::int32_t>{one->id});
    EXPECT_EQ(most_recent(cache).width, 40);
    EXPECT_EQ(most_recent(cache).height, 30);
    EXPECT_TRUE(through_mask(*renderer_, two));
    const Mask_Cache_Entry* head = most_recent(cache).entry;
    const VX_Contour_Set_Data* built = head->region.get();
    EXPECT_TRUE(through_mask(*renderer_, two));
    EXPECT_EQ(most_recent(cache).entry, head);
    EXPECT_EQ(head->region.get(), built);
    EXPECT_EQ(keys(cache).size(), 2u);
    EXPECT_TRUE(through_mask(*renderer_, one));
    EXPECT_EQ(most_recent(cache).key, one->id);
}

} // namespace
