#include <atomic>

#include "host/contract/vx_object.h"

#include "host/standin/standin.h"

VX_Global_State VEXEL;

namespace {

std::atomic<std::int64_t> live_objects{0};
std::atomic<std::int64_t> retains{0};
std::atomic<std::int64_t> releases{0};

} // namespace

namespace vx_standin {

Object_Counters object_counters() {
    return {live_objects.load(), retains.load(), releases.load()};
}

} // namespace vx_standin

VX_Object::~VX_Object() = default;

// Being noexcept, a null from here makes the new expression yield null without running the
// constructor.
void* VX_Object::operator new(std::size_t size) noexcept {
    return VX_Memory::allocate(size);
}

void VX_Object::operator delete(void* memory, std::size_t size) noexcept {
    VX_Memory::release(memory, size);
}

namespace {
// One count per thread, so other threads' locking does not show in it.
thread_local std::int64_t locks_taken = 0;
} // namespace

std::int64_t vx_standin::lock_operations() {
    return locks_taken;
}

void VX_Recursive_Lock::lock() {
    ++locks_taken;
    mutex_.lock();
    owner_ = std::this_thread::get_id();
    ++depth_;
}

void VX_Recursive_Lock::unlock() {
    // Cleared while the mutex is still held; later, it could wipe out the next owner's entry.
    if (--depth_ == 0)
        owner_ = std::thread::id();
    mutex_.unlock();
}

bool VX_Recursive_Lock::try_lock() {
    ++locks_taken;
    if (!mutex_.try_lock())
        return false;
    owner_ = std::this_thread::get_id();
    ++depth_;
    return true;
}

std::int32_t VX_Recursive_Lock::depth() const {
    // depth_ is the owner's to write, so only the owner may read it without a race.
    return owner_.load() == std::this_thread::get_id() ? depth_ : 0;
}
// Ids come round after 2^32 - 1 of them, through unsigned arithmetic rather than a signed
// overflow, and skip 0, which names no object: the module keys a mask not yet built with it.
static std::int32_t draw_id() {
    std::lock_guard<VX_Recursive_Lock> hold(VEXEL.id_lock);
    std::uint32_t next = static_cast<std::uint32_t>(VEXEL.next_id) + 1u;
    if (next == 0)
        next = 1;
    VEXEL.next_id = static_cast<std::int32_t>(next);
    return VEXEL.next_id;
}

VX_Counted_Object::VX_Counted_Object() : reference_count(0), id(draw_id()) {
    ++live_objects;
}

// References to the source are not references to the copy, so the count starts at 0 again.
VX_Counted_Object::VX_Counted_Object(const VX_Counted_Object&)
    : VX_Object(), reference_count(0), id(draw_id()) {
    ++live_objects;
}

VX_Counted_Object::~VX_Counted_Object() {
    --live_objects;
}

void VX_Counted_Object::retain() const {
    std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
    ++reference_count;
    ++retains;
}

void VX_Counted_Object::release() const {
    std::lock_guard<VX_Recursive_Lock> hold(VEXEL.object_lock);
    ++releases;
    // Runs with object_lock held; the lock is recursive, so a destructor can release further
    // objects.
    if (--reference_count == 0)
        delete this;
}
