#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/contract/vx_object.h"

#include "host/standin/standin.h"

// The input of a fuzz body read front to back; past its end every read is zero, so any input
// is a case.
class Fuzz_Bytes {
public:
    Fuzz_Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <class T>
    T take() {
        T value{};
        const std::size_t n = std::min(sizeof(T), size_);
        if (n > 0)
            std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }
    std::uint8_t byte() { return take<std::uint8_t>(); }
    // low..high inclusive, high - low below 2^32.
    std::int64_t in_range(std::int64_t low, std::int64_t high) {
        const auto span = static_cast<std::uint64_t>(high - low) + 1;
        return low + static_cast<std::int64_t>(take<std::uint32_t>() % span);
    }
    std::int32_t int_in(std::int32_t low, std::int32_t high) {
        return static_cast<std::int32_t>(in_range(low, high));
    }
    bool empty() const { return size_ == 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Pixel data and mask bits beyond what an input spells out come from this, seeded by the input.
class Fill_Random {
public:
    explicit Fill_Random(std::uint32_t seed) : state_(seed | 1u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    std::uint32_t state_;
};

// Runs body on the input and adds to its answer any counted object it left alive, any
// unbalanced handle and any lock it left held. A failure, throw or block reuse the body left
// pending ends with it.
template <class Body>
std::string counted(const std::uint8_t* data, std::size_t size, Body body) {
    const vx_standin::Object_Counters before = vx_standin::object_counters();
    Fuzz_Bytes in(data, size);
    std::string failure = body(in);
    vx_standin::reset_faults();
    const vx_standin::Object_Counters after = vx_standin::object_counters();
    if (after.live != before.live)
        failure += "; " + std::to_string(after.live - before.live) + " counted objects left alive";
    if (after.retains - before.retains != after.releases - before.releases)
        failure += "; retains and releases do not balance";
    if (VEXEL.object_lock.depth() != 0 || VEXEL.id_lock.depth() != 0)
        failure += "; a host lock is still held";
    if (!failure.empty() && failure.front() == ';')
        failure.erase(0, 2);
    return failure;
}
