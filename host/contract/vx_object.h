#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "host/contract/vx_api.h"

// The host allocator: every block the host hands out, for its objects and for the storage
// inside them, comes from here. allocate answers null when memory cannot be had; a block goes
// back to release with the size it was asked for.
struct VX_API VX_Memory {
    static void* allocate(std::size_t size) noexcept;
    static void release(void* block, std::size_t size) noexcept;
};

// The host allocator as a standard allocator, for the containers inside host objects: it
// throws std::bad_alloc where VX_Memory answers null, as every standard container expects.
template <class T>
struct VX_Allocator {
    using value_type = T;

    VX_Allocator() noexcept = default;
    template <class U>
    VX_Allocator(const VX_Allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* block = VX_Memory::allocate(n * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t n) noexcept { VX_Memory::release(block, n * sizeof(T)); }

    template <class U>
    friend bool operator==(const VX_Allocator&, const VX_Allocator<U>&) noexcept {
        return true;
    }
};

template <class T>
using VX_Array = std::vector<T, VX_Allocator<T>>;

// Root of every host object. Allocation goes through the host allocator, which answers null
// instead of throwing: a new-expression of a VX_Object then yields null and constructs nothing.
class VX_API VX_Object {
public:
    VX_Object() = default;
    VX_Object(const VX_Object&) = default;
    VX_Object& operator=(const VX_Object&) = default;
    virtual ~VX_Object();

    static void* operator new(std::size_t size) noexcept;
    // Sized, so that the host allocator gets back the size it handed out.
    static void operator delete(void* memory, std::size_t size) noexcept;
};

// The operating system's recursive lock as the host hands it out. It remembers how deep the
// owning thread holds it, so that a test can see a lock left taken.
class VX_API VX_Recursive_Lock {
public:
    void lock();
    void unlock();
    bool try_lock();
    // How many times the calling thread holds the lock (0 when another thread or none does).
    std::int32_t depth() const;

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    std::int32_t depth_ = 0; // written only by the owner
};

// The host's global state. Reference counts change only under object_lock; a count that
// reaches 0 destroys its object with the lock still held, so nested releases re-enter it.
struct VX_Global_State {
    VX_Recursive_Lock object_lock;
    VX_Recursive_Lock id_lock;
    std::int32_t next_id = 0;
};

extern VX_API VX_Global_State VEXEL;

// A host object with a reference count. A new one starts at count 0 with a fresh id; the
// handles that hold it keep it alive, and the release that drops the count to 0 deletes it.
class VX_API VX_Counted_Object : public VX_Object {
public:
    VX_Counted_Object();
    // A copy is a new object: count 0 and an id of its own.
    VX_Counted_Object(const VX_Counted_Object& other);
    VX_Counted_Object& operator=(const VX_Counted_Object&) = delete;
    ~VX_Counted_Object() override;

    virtual VX_Counted_Object* clone() const = 0;

    void retain() const;
    void release() const;

    mutable std::int32_t reference_count;
    std::int32_t id;
};

// A counted handle is one pointer. Assigning retains the new object before releasing the old
// one, so assigning a handle the object it already holds never destroys it; releasing nulls
// the handle first, so a destructor that looks back at the handle finds it empty.
template <class T>
class VX_Handle {
public:
    VX_Handle() noexcept = default;
    VX_Handle(std::nullptr_t) noexcept {}
    explicit VX_Handle(T* object) : object_(object) { retain(object_); }
    VX_Handle(const VX_Handle& other) : object_(other.object_) { retain(object_); }
    VX_Handle(VX_Handle&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    ~VX_Handle() { release(); }

    VX_Handle& operator=(const VX_Handle& other) { return *this = other.object_; }
    VX_Handle& operator=(VX_Handle&& other) noexcept {
        if (this != &other) {
            T* old = object_;
            object_ = other.object_;
            other.object_ = nullptr;
            release_object(old);
        }
        return *this;
    }
    VX_Handle& operator=(T* object) {
        retain(object);
        T* old = object_;
        object_ = object;
        release_object(old);
        return *this;
    }

    void release() {
        T* old = object_;
        object_ = nullptr;
        release_object(old);
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    friend bool operator==(const VX_Handle& a, const VX_Handle& b) noexcept {
        return a.object_ == b.object_;
    }

private:
    static void retain(T* object) {
        if (object != nullptr)
            static_cast<const VX_Counted_Object*>(object)->retain();
    }
    static void release_object(T* object) {
        if (object != nullptr)
            static_cast<const VX_Counted_Object*>(object)->release();
    }

    T* object_ = nullptr;
};
