// The test programme's main: GoogleTest's, plus the choice of row-loop table. With
// IMAGE_FILTER_ROW_LOOPS set to reference, sse2, avx2, avx512 or avx512_without_vbmi every
// writer in this process runs that table's loops, so that the whole suite can be run under each;
// unset or "processor", the processor's choice. A table this build or processor lacks skips every
// test; a name it does not know fails the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    const char* name = std::getenv("IMAGE_FILTER_ROW_LOOPS");
    if (name != nullptr && *name != '\0' && std::strcmp(name, "processor") != 0) {
        const struct {
            const char* name;
            Row_Loop_Set set;
        } sets[] = {{"reference", Row_Loop_Set::reference},
                    {"sse2", Row_Loop_Set::sse2},
                    {"avx2", Row_Loop_Set::avx2},
                    {"avx512", Row_Loop_Set::avx512},
                    {"avx512_without_vbmi", Row_Loop_Set::avx512_without_vbmi}};
        bool known = false;
        for (const auto& set : sets) {
            if (std::strcmp(name, set.name) != 0)
                continue;
            known = true;
            if (const Row_Loops* loops = row_loops_of(set.set))
                use_row_loops(loops);
            else
                testing::AddGlobalTestEnvironment(new Unavailable_Row_Loops(set.name));
        }
        if (!known) {
            std::fprintf(stderr,
                         "IMAGE_FILTER_ROW_LOOPS=%s: not reference, sse2, avx2, avx512 or "
                         "avx512_without_vbmi\n",
                         name);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
