#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/contract/vl_module.h"
#include "host/contract/vx_contour.h"
#include "host/contract/vx_renderer.h"

#include "masks/mask_cache.h"
#include "module/image_filter_renderer.h"
#include "tests/support/host_fixture.h"

namespace {

using Shared_Mask_Cache = Host_Test;

VX_Contour_Set rectangle(float x0, float y0, float x1, float y1) {
    const VX_Point corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    return VX_Contour_Set(4, corners, true);
}

// The keys from head to tail, checked against the list walked back from tail.
std::vector<std::int32_t> keys(const Mask_Cache& cache) {
    std::vector<std::int32_t> forward, backward;
    for (const Mask_Cache_Entry* e = cache.head; e != nullptr; e = e->next)
        forward.push_back(e->key);
    for (const Mask_Cache_Entry* e = cache.tail; e != nullptr; e = e->prev)
        backward.insert(backward.begin(), e->key);
    EXPECT_EQ(forward, backward) << "next and prev disagree";
    if (cache.head != nullptr) {
        EXPECT_EQ(cache.head->prev, nullptr);
    }
    if (cache.tail != nullptr) {
        EXPECT_EQ(cache.tail->next, nullptr);
    }
    return forward;
}

TEST_F(Shared_Mask_Cache, keeps_the_four_most_recent_regions_and_recycles_the_oldest) {
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->capacity, 4);
    std::vector<VX_Contour_Set> r;
    for (int i = 0; i < 5; ++i)
        r.push_back(rectangle(static_cast<float>(i), 0, 10, 10));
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
        std::vector<const VX_Contour_Set_Data*> regions_before;
        for (const Mask_Cache_Entry* e = cache->head; e != nullptr; e = e->next)
            regions_before.push_back(e->region.get());
        if (s.region == 5) {
            ASSERT_NE(cache->tail, nullptr);
            r2_entry = cache->tail;
        }
        const VX_Image_Data* tail_image = cache->tail ? cache->tail->image.get() : nullptr;

        EXPECT_TRUE(cache->find_or_build(r[static_cast<std::size_t>(s.region - 1)], 20, 10));

        std::vector<std::int32_t> expected;
        for (int k : s.list)
            expected.push_back(id(k));
        EXPECT_EQ(keys(*cache), expected);
        EXPECT_EQ(cache->count, static_cast<std::int32_t>(s.list.size()));
        const bool built = std::find(regions_before.begin(), regions_before.end(),
                                     cache->head->region.get()) == regions_before.end();
        EXPECT_EQ(built, s.builds);
        if (s.region == 5) {
            // The entry of R2 is the one reused, with its image at the unchanged size.
            EXPECT_EQ(cache->head, r2_entry);
            EXPECT_EQ(cache->head->image.get(), tail_image);
        }
    }
}

TEST_F(Shared_Mask_Cache, finds_an_entry_by_key_alone_and_clear_empties_it) {
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    cache->clear();
    EXPECT_EQ(cache->count, 0);
    const VX_Contour_Set region = rectangle(0, 0, 4, 4);
    cache->find_or_build(region, 20, 10);
    const Mask_Cache_Entry* entry = cache->head;
    EXPECT_TRUE(cache->find_or_build(region, 30, 30));
    EXPECT_EQ(cache->head, entry);
    EXPECT_EQ(cache->head->image->width, 20) << "a hit keeps the size it was built for";

    cache->clear();
    EXPECT_EQ(cache->head, nullptr);
    EXPECT_EQ(cache->tail, nullptr);
    EXPECT_EQ(cache->count, 0);
    EXPECT_TRUE(cache->find_or_build(region, 30, 30));
    EXPECT_EQ(cache->count, 1);
    EXPECT_EQ(cache->head->image->width, 30);
    EXPECT_FALSE(cache->find_or_build(VX_Contour_Set(), 30, 30));
}

TEST_F(Shared_Mask_Cache, a_failed_allocation_lists_no_unbuilt_entry) {
    VX_Handle<Mask_Cache> cache = Mask_Cache::create();
    std::vector<VX_Contour_Set> r;
    for (int i = 0; i < 6; ++i)
        r.push_back(rectangle(static_cast<float>(i), 0, 10, 10));
    // The entry itself, then its mask image.
    for (const std::int64_t after : {0, 1}) {
        vx_standin::fail_allocation_after(after);
        EXPECT_FALSE(cache->find_or_build(r[0], 20, 10));
        EXPECT_EQ(cache->count, 0);
        EXPECT_EQ(cache->head, nullptr);
    }
    for (int i = 0; i < 4; ++i)
        cache->find_or_build(r[static_cast<std::size_t>(i)], 20, 10);
    // Recycling at a new size needs a new image; without one the old entry goes.
    vx_standin::fail_allocation_after(0);
    EXPECT_FALSE(cache->find_or_build(r[4], 25, 10));
    EXPECT_EQ(keys(*cache), (std::vector<std::int32_t>{r[3]->id, r[2]->id, r[1]->id}));
    EXPECT_EQ(cache->count, 3);
    EXPECT_TRUE(cache->find_or_build(r[5], 25, 10));
    EXPECT_EQ(cache->count, 4);
}

TEST_F(Shared_Mask_Cache, a_clone_starts_empty_and_lives_apart_from_its_source) {
    VX_Handle<Mask_Cache> source = Mask_Cache::create();
    const VX_Contour_Set region = rectangle(0, 0, 4, 4);
    source->find_or_build(region, 20, 10);
    source->capacity = 3;
    VX_Handle<Mask_Cache> copy(source->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->reference_count, 1);
    EXPECT_NE(copy->id, source->id);
    EXPECT_EQ(copy->capacity, 3);
    EXPECT_EQ(copy->head, nullptr);
    EXPECT_EQ(copy->count, 0);
    EXPECT_EQ(source->count, 1);

    copy->find_or_build(region, 20, 10);
    EXPECT_NE(copy->head, source->head);
    source.release();
    EXPECT_EQ(copy->count, 1);
    EXPECT_EQ(copy->head->key, region->id);
    EXPECT_EQ(copy->head->image->width, 20);

    vx_standin::fail_allocation_after(0);
    EXPECT_EQ(copy->clone(), nullptr);
    vx_standin::fail_allocation_after(0);
    EXPECT_FALSE(Mask_Cache::create());
}

TEST_F(Shared_Mask_Cache, adopts_a_published_cache_only_while_it_lives) {
    VX_Handle<Mask_Cache> first = Mask_Cache::create();
    VX_Handle<Mask_Cache> second = Mask_Cache::create();
    const void* published = first.get();
    {
        VX_Handle<Mask_Cache> adopted = Mask_Cache::adopt_published(published);
        EXPECT_EQ(adopted.get(), first.get());
        EXPECT_EQ(first->reference_count, 2);
        EXPECT_EQ(Mask_Cache::adopt_published(second.get()).get(), second.get());
    }
    EXPECT_EQ(first->reference_count, 1);
    first.release();
    // Only the address is compared, so this is clean under AddressSanitizer.
    EXPECT_FALSE(Mask_Cache::adopt_published(published));
    EXPECT_FALSE(Mask_Cache::adopt_published(nullptr));
    int not_a_cache = 0;
    EXPECT_FALSE(Mask_Cache::adopt_published(&not_a_cache));
    EXPECT_EQ(Mask_Cache::adopt_published(second.get()).get(), second.get());
    second.release();
    EXPECT_FALSE(Mask_Cache::adopt_published(published));

    // Nobody holds a fresh clone yet; adopting and dropping it would destroy it.
    Mask_Cache* unheld = Mask_Cache::create()->clone();
    EXPECT_FALSE(Mask_Cache::adopt_published(unheld));
    const VX_Handle<Mask_Cache> held(unheld);
    EXPECT_EQ(Mask_Cache::adopt_published(unheld).get(), unheld);
}

// One thread keeps publishing caches and dropping them, another keeps adopting whatever is
// published: an adopted cache must be whole, whoever releases it last.
TEST_F(Shared_Mask_Cache, adopting_races_safely_with_the_last_release_across_threads) {
    std::atomic<const void*> published{nullptr};
    std::atomic<bool> done{false};
    std::int64_t adopted = 0;
    std::thread adopter([&] {
        while (!done.load()) {
            VX_Handle<Mask_Cache> cache = Mask_Cache::adopt_published(published.load());
            if (cache) {
                ++adopted;
                EXPECT_EQ(cache->capacity, 4);
                // The publisher's release changes the count under object_lock at any moment.
                std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
                EXPECT_GE(cache->reference_count, 1);
            }
        }
    });
    for (int i = 0; i < 20000; ++i) {
        VX_Handle<Mask_Cache> cache = Mask_Cache::create();
        published.store(cache.get());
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
        renderer_->window_width = 40;
        renderer_->window_height = 30;
    }
    ~Mask_Available() override { renderer_.reset(); }

    VX_Owner owner_;
    VX_Renderer_Data downstream_;
    std::unique_ptr<Image_Filter_Renderer> renderer_;
};

TEST_F(Mask_Available, answers_false_without_a_cache_or_a_clip_region) {
    const VX_Contour_Set region = rectangle(0, 0, 4, 4);
    EXPECT_FALSE(renderer_->mask_available(region));
    renderer_->mask_cache = Mask_Cache::create();
    EXPECT_FALSE(renderer_->mask_available(VX_Contour_Set()));
    EXPECT_EQ(renderer_->mask_cache->count, 0);
}

TEST_F(Mask_Available, builds_at_the_window_size_and_answers_a_head_hit_unchanged) {
    renderer_->mask_cache = Mask_Cache::create();
    const VX_Contour_Set one = rectangle(0, 0, 4, 4), two = rectangle(1, 1, 5, 5);
    EXPECT_TRUE(renderer_->mask_available(one));
    ASSERT_NE(renderer_->mask_cache->head, nullptr);
    EXPECT_EQ(renderer_->mask_cache->head->key, one->id);
    EXPECT_EQ(renderer_->mask_cache->head->image->width, 40);
    EXPECT_EQ(renderer_->mask_cache->head->image->height, 30);
    EXPECT_TRUE(renderer_->mask_available(two));
    const Mask_Cache_Entry* head = renderer_->mask_cache->head;
    const VX_Contour_Set_Data* built = head->region.get();
    EXPECT_TRUE(renderer_->mask_available(two));
    EXPECT_EQ(renderer_->mask_cache->head, head);
    EXPECT_EQ(renderer_->mask_cache->head->region.get(), built);
    EXPECT_EQ(renderer_->mask_cache->count, 2);
    EXPECT_TRUE(renderer_->mask_available(one));
    EXPECT_EQ(renderer_->mask_cache->head->key, one->id);
}

} // namespace
