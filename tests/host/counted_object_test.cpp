/*
 * Follows counted objects through VX_Handle from creation to destruction, and options through the
 * tables that keep them. Each Probe writes a record into a vector of the test as it dies, so the
 * tests can still read when, in which order and at what lock depth objects went. Ids come from a
 * counter in VEXEL that the objects share.
 */
#include <gtest/gtest.h>
#include <vector>

#include "host/contract/vx_object.h"
#include "host/contract/vx_option.h"

#include "tests/support/host_fixture.h"

namespace {

// Notes how it died: with which count, and how deep object_lock was held at that moment.
class Probe : public VX_Counted_Object {
public:
    struct Death {
        std::int32_t count;
        std::int32_t lock_depth;
    };

    // The new Probe takes a reference to inner through its handle and keeps it until its own
    // destruction.
    explicit Probe(std::vector<Death>* deaths, Probe* inner = nullptr)
        : deaths_(deaths), inner_(inner) {}
    ~Probe() override {
        // The record is written before inner_ is released, so an outer object's entry precedes
        // those of the objects it held.
        deaths_->push_back({reference_count, VEXEL.object_lock.depth()});
        inner_.release();
    }
    Probe* clone() const override { return new Probe(deaths_); }

private:
    // Not owned: the vector must outlive each Probe that points to it, so the tests declare it
    // ahead of their handles.
    std::vector<Death>* deaths_;
    VX_Handle<Probe> inner_;
};

using Counted_Handle = Host_Test;

TEST_F(Counted_Handle, counts_references_and_destroys_at_zero_under_the_lock) {
    std::vector<Probe::Death> deaths;
    Probe* probe = new Probe(&deaths);
    EXPECT_EQ(probe->reference_count, 0);
    {
        // The count goes from 0 to 1 and 2 here, back to 1 with second.release(), and to 0 when
        // first leaves the scope.
        VX_Handle<Probe> first(probe);
        VX_Handle<Probe> second = first;
        EXPECT_EQ(probe->reference_count, 2);
        second.release();
        EXPECT_EQ(second.get(), nullptr);
        EXPECT_EQ(probe->reference_count, 1);
        EXPECT_TRUE(deaths.empty());
    }
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0].count, 0);
    EXPECT_EQ(deaths[0].lock_depth, 1);
}

// Ids run through every int32 but 0 and then come round, without a signed overflow: past
// INT32_MAX comes INT32_MIN, and past -1 comes 1.
TEST_F(Counted_Handle, ids_wrap_round_every_value_but_0) {
    std::vector<Probe::Death> deaths;
    // next_id holds the last id given out, so setting it to step.last makes the next Probe draw
    // step.next.
    const std::int32_t saved = VEXEL.next_id;
    struct Step {
        std::int32_t last, next;
    };
    const Step steps[] = {{INT32_MAX - 1, INT32_MAX}, {INT32_MAX, INT32_MIN}, {-2, -1}, {-1, 1}};
    for (const Step& step : steps) {
        VEXEL.next_id = step.last;
        const VX_Handle<Probe> probe(new Probe(&deaths));
        EXPECT_EQ(probe->id, step.next) << "after " << step.last;
    }
    VEXEL.next_id = saved;
}

TEST_F(Counted_Handle, assigning_the_held_object_keeps_it_alive) {
    std::vector<Probe::Death> deaths;
    VX_Handle<Probe> handle(new Probe(&deaths));
    Probe* held = handle.get();
    // With a count of 1, releasing before retaining would reach 0 and destroy the very object
    // being assigned.
    handle = held;
    handle = handle;
    EXPECT_TRUE(deaths.empty());
    EXPECT_EQ(held->reference_count, 1);
}

TEST_F(Counted_Handle, retains_the_new_object_before_releasing_the_old) {
    std::vector<Probe::Death> deaths;
    // outer holds the only reference to inner; assigning inner over outer must not lose it.
    Probe* inner = new Probe(&deaths);
    VX_Handle<Probe> handle(new Probe(&deaths, inner));
    // inner goes from 1 to 2, then the outer Probe drops to 0 and its destructor brings inner back
    // to 1.
    handle = inner;
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(handle->reference_count, 1);
    handle.release();
    EXPECT_EQ(deaths.size(), 2u);
}

TEST_F(Counted_Handle, a_destruction_can_release_further_objects_on_the_same_thread) {
    std::vector<Probe::Death> deaths;
    Probe* innermost = new Probe(&deaths);
    Probe* middle = new Probe(&deaths, innermost);
    VX_Handle<Probe> outer(new Probe(&deaths, middle));
    outer.release();
    ASSERT_EQ(deaths.size(), 3u);
    // Each inner object dies while the destruction of the one holding it has the lock.
    EXPECT_EQ(deaths[0].lock_depth, 1);
    // middle is released inside outer's destructor, so the same thread takes the lock again while
    // it still has it.
    EXPECT_EQ(deaths[1].lock_depth, 2);
    EXPECT_EQ(deaths[2].lock_depth, 3);
    EXPECT_EQ(VEXEL.object_lock.depth(), 0);
}

TEST_F(Counted_Handle, new_objects_draw_increasing_ids) {
    std::vector<Probe::Death> deaths;
    VX_Handle<Probe> a(new Probe(&deaths));
    VX_Handle<Probe> b(new Probe(&deaths));
    VX_Handle<Probe> copy(static_cast<Probe*>(b->clone()));
    EXPECT_LT(a->id, b->id);
    EXPECT_LT(b->id, copy->id);
    EXPECT_EQ(VEXEL.next_id, copy->id);
}

TEST_F(Counted_Handle, a_failed_host_allocation_constructs_nothing) {
    std::vector<Probe::Death> deaths;
    // One allocation succeeds, the next fails and later ones succeed again; the failed new gives
    // null without running the constructor.
    vx_standin::fail_allocation_after(1);
    VX_Handle<Probe> first(new Probe(&deaths));
    Probe* second = new Probe(&deaths);
    VX_Handle<Probe> third(new Probe(&deaths));
    EXPECT_NE(first.get(), nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third.get(), nullptr);
}

using Option_Table = Host_Test;

TEST_F(Option_Table, keeps_the_option_object_when_a_name_is_added_again) {
    VX_Option_Table table;
    VX_Option* first = table.add(VX_Option("Magic Color", VX_Option_Enum::local, 245));
    // The second add changes value and scope inside the existing option, so a pointer from the
    // first add still reaches the current state.
    VX_Option* again = table.add(VX_Option("Magic Color", VX_Option_Enum::inherited, 17));
    EXPECT_EQ(first, again);
    EXPECT_EQ(table.find("Magic Color"), first);
    EXPECT_EQ(first->value()->int_value(), 17);
    EXPECT_EQ(first->scope(), VX_Option_Enum::inherited);
    EXPECT_EQ(table.find("Magic color"), nullptr);
    EXPECT_EQ(table.size(), 1);
}

TEST_F(Option_Table, inherits_only_inherited_options_and_shares_their_values) {
    VX_Option_Table parent;
    int cache = 0;
    parent.add(VX_Option("Mask Cache", VX_Option_Enum::inherited, static_cast<void*>(&cache)));
    parent.add(VX_Option("Use Mask", VX_Option_Enum::local, true));
    VX_Option_Table child;
    child.inherit(parent);
    ASSERT_NE(child.find("Mask Cache"), nullptr);
    // Comparing pointers proves sharing; an equal copy of the value would not pass.
    EXPECT_EQ(child.find("Mask Cache")->value(), parent.find("Mask Cache")->value());
    EXPECT_EQ(child.find("Use Mask"), nullptr);
}

TEST_F(Option_Table, an_object_value_holds_its_object) {
    std::vector<Probe::Death> deaths;
    {
        VX_Option_Table table;
        // The table's option ends up with the only reference to this Probe, so destroying the
        // table destroys it.
        table.add(VX_Option("Palette", VX_Option_Enum::local,
                            static_cast<VX_Counted_Object*>(new Probe(&deaths))));
        EXPECT_TRUE(deaths.empty());
        EXPECT_EQ(table.find("Palette")->value()->int_value(), 0);
    }
    EXPECT_EQ(deaths.size(), 1u);
}

} // namespace
