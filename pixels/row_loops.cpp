#include "pixels/row_loops.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
// The check includes the operating system's saving of the wider registers.
bool processor_runs_avx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool processor_runs_avx512() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vl") != 0;
}

const Row_Loops* avx512_choice(bool with_vbmi) noexcept {
    if (!processor_runs_avx512())
        return nullptr;
    // Relies on processor_runs_avx512 having called __builtin_cpu_init just above.
    if (with_vbmi && __builtin_cpu_supports("avx512vbmi") != 0)
        return &avx512_row_loops;
    return &avx512_without_vbmi_row_loops;
}
#endif

const Row_Loops& processor_choice() noexcept {
#if defined(__x86_64__)
    // Widest first: a processor with AVX-512 normally passes the AVX2 test too, so the reverse
    // order would hide the wider table.
    if (const Row_Loops* loops = avx512_choice(true))
        return *loops;
    if (processor_runs_avx2())
        return avx2_row_loops;
    return sse2_row_loops;
#else
    return reference_row_loops;
#endif
}

// The number a file holds, with a K or M suffix multiplied out; 0 where it holds none. Read
// without the C library's streams, which would allocate.
std::int64_t number_in(const char* path) noexcept {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[32];
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    if (got <= 0)
        return 0;
    std::int64_t value = 0;
    ssize_t at = 0;
    for (; at < got && text[at] >= '0' && text[at] <= '9' && value < (std::int64_t{1} << 40); ++at)
        value = value * 10 + (text[at] - '0');
    if (at == 0 || value <= 0 || value >= (std::int64_t{1} << 40))
        return 0;
    const char unit = at < got ? text[at] : '\0';
    return unit == 'K' ? value << 10 : unit == 'M' ? value << 20 : value;
}

// The size of the processor's last-level cache, as the kernel describes the first processor's
// caches; the C library's figure where it does not (on some virtual machines that figure is
// the whole host's); 0 where neither tells.
std::int64_t last_level_cache_bytes() noexcept {
    std::int64_t level = 0, size = 0;
    for (int index = 0; index < 8; ++index) {
        char path[96];
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu0/cache/index%d/level", index);
        const std::int64_t this_level = number_in(path);
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu0/cache/index%d/size", index);
        const std::int64_t this_size = number_in(path);
        if (this_level > level && this_size > 0) {
            level = this_level;
            size = this_size;
        }
    }
    if (size > 0)
        return size;
#if defined(_SC_LEVEL3_CACHE_SIZE)
    for (const int name : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE})
        if (const long bytes = sysconf(name); bytes > 0)
            return bytes;
#endif
    return 0;
}

// Null until the first call chooses. Choosing twice at once is harmless: both choose the same.
constinit std::atomic<const Row_Loops*> chosen{nullptr};

} // namespace

const Row_Loops& row_loops() noexcept {
    const Row_Loops* loops = chosen.load(std::memory_order_acquire);
    if (loops == nullptr) {
        loops = &processor_choice();
        chosen.store(loops, std::memory_order_release);
    }
    return *loops;
}

const Row_Loops* row_loops_of(Row_Loop_Set set) noexcept {
    switch (set) {
    case Row_Loop_Set::reference:
        return &reference_row_loops;
#if defined(__x86_64__)
    case Row_Loop_Set::sse2:
        return &sse2_row_loops;
    case Row_Loop_Set::avx2:
        // Null rather than a table whose instructions would fault on this processor.
        return processor_runs_avx2() ? &avx2_row_loops : nullptr;
    case Row_Loop_Set::avx512:
        return avx512_choice(true);
    case Row_Loop_Set::avx512_without_vbmi:
        return avx512_choice(false);
#else
    case Row_Loop_Set::sse2:
    case Row_Loop_Set::avx2:
    case Row_Loop_Set::avx512:
    case Row_Loop_Set::avx512_without_vbmi:
        return nullptr;
#endif
    }
    // Reached only by a value that names no enumerator, since every case above returns.
    return nullptr;
}

void use_row_loops(const Row_Loops* loops) noexcept {
    chosen.store(loops, std::memory_order_release);
}

Row_Loops_Request requested_row_loops() noexcept {
    using Kind = Row_Loops_Request::Kind;
    const char* const name = std::getenv("IMAGE_FILTER_ROW_LOOPS");
    if (name == nullptr || *name == '\0' || std::strcmp(name, "processor") == 0)
        return {Kind::processor, name, nullptr};
    const struct {
        const char* name;
        Row_Loop_Set set;
    } sets[] = {{"reference", Row_Loop_Set::reference},
                {"sse2", Row_Loop_Set::sse2},
                {"avx2", Row_Loop_Set::avx2},
                {"avx512", Row_Loop_Set::avx512},
                {"avx512_without_vbmi", Row_Loop_Set::avx512_without_vbmi}};
    for (const auto& set : sets) {
        if (std::strcmp(name, set.name) != 0)
            continue;
        const Row_Loops* const loops = row_loops_of(set.set);
        return {loops != nullptr ? Kind::table : Kind::lacking, name, loops};
    }
    return {Kind::unknown, name, nullptr};
}

bool rows_bypass_cache(std::int64_t width, std::int64_t rows, std::int64_t pixel_bytes) noexcept {
    // Read once: the size does not change while the process runs.
    static const std::int64_t cache_bytes = last_level_cache_bytes();
    if (cache_bytes <= 0 || width <= 0 || rows <= 0 || pixel_bytes <= 0)
        return false;
    // Source and buffer together at least the cache's size: then the loops that stream what
    // they can and fetch the buffer's lines ahead of the rest run faster than the cached ones,
    // on the indexed 4096 x 4096 image (16 MiB each way in 32 MiB) as on larger ones; below,
    // they run slower (bench/README.md). Multiplied with an overflow check rather than divided,
    // since a division costs a small call more than the rest of this; a size past 64 bits is
    // far larger.
    std::int64_t row_bytes = 0, bytes = 0, both = 0;
    if (__builtin_mul_overflow(width, pixel_bytes, &row_bytes) ||
        __builtin_mul_overflow(row_bytes, rows, &bytes) ||
        __builtin_add_overflow(bytes, bytes, &both))
        return true;
    return both >= cache_bytes;
}
