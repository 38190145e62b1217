#pragma once

#include <gtest/gtest.h>

#include "host/contract/vx_object.h"

#include "host/standin/standin.h"

// Every host test also checks that it leaves no counted object alive, no host memory taken,
// no handle unbalanced and no lock held. The counts are taken in the constructor and checked
// in the destructor, so that they bracket the members of the test fixtures built on this one.
// Injected faults end with the test body: a failure it set and did not reach cannot strike the
// fixture's clean-up.
class Host_Test : public ::testing::Test {
protected:
    Host_Test()
        : before_(vx_standin::object_counters()), blocks_before_(vx_standin::live_allocations()) {}

    void TearDown() override { vx_standin::reset_faults(); }

    ~Host_Test() override {
        vx_standin::reset_faults();
        const vx_standin::Object_Counters after = vx_standin::object_counters();
        EXPECT_EQ(after.live, before_.live) << "counted objects left alive";
        EXPECT_EQ(vx_standin::live_allocations(), blocks_before_) << "host memory left taken";
        EXPECT_EQ(after.retains - before_.retains, after.releases - before_.releases)
                << "retains and releases do not balance";
        EXPECT_EQ(VEXEL.object_lock.depth(), 0);
        EXPECT_EQ(VEXEL.id_lock.depth(), 0);
    }

private:
    vx_standin::Object_Counters before_;
    std::int64_t blocks_before_;
};
