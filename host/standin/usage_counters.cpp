/*
 * Numbers the calls of each host operation from 0 in enter_host_call, which throws when a number
 * matches the one throw_from_call_after stored for that kind.
 */
#include <atomic>
#include <new>

#include "host/standin/host_calls.h"
#include "host/standin/standin.h"

namespace {

constexpr int call_kinds = 2;
std::atomic<std::int64_t> call_counts[call_kinds];
// Per kind, the number of the call that is to throw, or -1.
std::atomic<std::int64_t> throwing_calls[call_kinds] = {-1, -1};

int slot(vx_standin::Host_Call call) {
    return static_cast<int>(call);
}

} // namespace

namespace vx_standin {

std::int64_t host_call_count(Host_Call call) {
    return call_counts[slot(call)].load();
}

std::int64_t contour_process_calls() {
    return host_call_count(Host_Call::contour_process);
}

void throw_from_call_after(Host_Call call, std::int64_t calls) {
    // Counts start at 0, so the count so far is the next call's number: after 5 calls, 0 stores 5
    // and 2 stores 7.
    throwing_calls[slot(call)] = calls < 0 ? -1 : host_call_count(call) + calls;
}

void reset_faults() {
    fail_allocation_after(-1);
    // The call counts themselves keep running.
    for (auto& throwing : throwing_calls)
        throwing = -1;
    reuse_released_blocks(false);
}

void enter_host_call(Host_Call call) {
    const std::int64_t number = call_counts[slot(call)].fetch_add(1);
    std::int64_t expected = number;
    // Matching and disarming are one atomic step, so a pending throw fires once; a mismatch leaves
    // it pending.
    if (throwing_calls[slot(call)].compare_exchange_strong(expected, -1))
        throw std::bad_alloc();
}

} // namespace vx_standin
