/*
 * Passes libFuzzer inputs of up to 512 bytes to host_arguments_case.
 */
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_entry.h"
#include "tests/support/fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return run_fuzz_body(host_arguments_case, data, size, 512);
}
