// The test programme's main: GoogleTest's, plus the choice of row-loop table that
// IMAGE_FILTER_ROW_LOOPS asks for (see requested_row_loops), so that the whole suite can be run
// under each table. A table this build or processor lacks skips every test; a name that is no
// table fails the run.
#include <cstdio>
#include <gtest/gtest.h>

#include "pixels/row_loops.h"

namespace {

class Unavailable_Row_Loops : public testing::Environment {
public:
    explicit Unavailable_Row_Loops(const char* name) : name_(name) {}
    void SetUp() override { GTEST_SKIP() << "no " << name_ << " row loops here"; }

private:
    const char* name_;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const Row_Loops_Request request = requested_row_loops();
    switch (request.kind) {
    case Row_Loops_Request::Kind::processor:
        break;
    case Row_Loops_Request::Kind::table:
        use_row_loops(request.loops);
        break;
    case Row_Loops_Request::Kind::lacking:
        testing::AddGlobalTestEnvironment(new Unavailable_Row_Loops(request.name));
        break;
    case Row_Loops_Request::Kind::unknown:
        std::fprintf(stderr, "IMAGE_FILTER_ROW_LOOPS=%s: not %s\n", request.name,
                     row_loop_set_names);
        return 2;
    }
    return RUN_ALL_TESTS();
}
