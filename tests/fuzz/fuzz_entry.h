#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// One libFuzzer input through a fuzz body: inputs longer than the cap are refused, since every
// body decides its case within its first bytes and longer ones only slow the search; any
// failure is printed and aborts, which libFuzzer reports as a crash with its input saved.
inline int run_fuzz_body(std::string (*body)(const std::uint8_t*, std::size_t),
                         const std::uint8_t* data,
                         std::size_t size,
                         std::size_t cap) {
    if (size > cap)
        return -1;
    const std::string failure = body(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
