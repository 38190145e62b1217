/*
 * Passes each input from libFuzzer to the shared fuzz body with one fixed case.
 */
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_cases.h"
#include "tests/fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return run_fuzz_body(standard_routines_case, data, size, 512);
}
