#pragma once

#include <cstdint>

#include "host/contract/vx_api.h"

// What the stand-in host lets a test see and steer, beyond the contract.
namespace vx_standin {

struct Object_Counters {
    std::int64_t live;     // counted objects constructed and not yet destroyed
    std::int64_t retains;  // retains of a counted object so far
    std::int64_t releases; // releases of a counted object so far
};

VX_API Object_Counters object_counters();

// ---- Fault injection -------------------------------------------------------------------------
// Every block the stand-in host allocates comes from VX_Memory::allocate: every VX_Object
// (counted objects, options, and the module's own objects through VX_Object::operator new),
// image pixels and row tables, and, through VX_Allocator, the storage inside contour sets,
// option tables and strings, and the stand-in's working storage in process, triangulate and
// Clip_Coverage. The tessellator's own memory is the one exception (it is GLU's malloc); when
// GLU runs out, triangulate throws std::bad_alloc all the same.
//
// A failed allocation answers what the host API answers for it:
//  - operator new of a VX_Object answers null, so the new-expression yields null;
//  - an image's pixels or row table: the image stays 0 x 0 with null rows;
//  - every container and string throws std::bad_alloc; so does the contour operation when it
//    cannot allocate its result (it never answers null for that, which means "nothing inside").
// Every pending failure below fires once and is then gone. Host_Test clears them all after
// every test.

// Host allocations made so far, of every kind, failed ones included.
VX_API std::int64_t allocation_count();

// Blocks handed out and not yet released; a block kept for reuse counts as released.
VX_API std::int64_t live_allocations();

// Bytes of every block handed out so far (failed allocations count nothing), so that a test
// can tell what a call cost in memory.
VX_API std::int64_t allocated_bytes();

// Fails the allocation after the next `allocations` ones: 0 fails the very next. A negative
// count clears a pending failure. A sweep sets n = 0, 1, 2, ... and stops at the first n
// for which the run ends with the failure still pending.
VX_API void fail_allocation_after(std::int64_t allocations);

// True while a failure set by fail_allocation_after has not been reached.
VX_API bool allocation_failure_pending();

// The host operations that can be made to throw.
enum class Host_Call : std::int32_t {
    contour_process = 0, // VX_Contour_Set_Data::process
    triangulate = 1,     // VX_Contour_Set_Data::triangulate
};

// Calls of that operation so far, on any object, the thrown ones included.
VX_API std::int64_t host_call_count(Host_Call call);
// Makes the call of that operation after the next `calls` ones throw std::bad_alloc on entry,
// before it delivers anything: 0 makes the very next one throw. Negative clears it.
VX_API void throw_from_call_after(Host_Call call, std::int64_t calls);

// While on, a released block is kept and handed straight back to the next allocation of the
// same size, so that an object made next lands at the address of the one just destroyed (up to
// 256 blocks are kept, newest first). Turning it off frees the kept blocks.
VX_API void reuse_released_blocks(bool on);

// Clears every pending failure and throw and turns block reuse off.
VX_API void reset_faults();

// ---- Counters ----------------------------------------------------------------------------------

// Locks of host objects (object_lock, id_lock and every other VX_Recursive_Lock) taken or tried
// on the calling thread so far.
VX_API std::int64_t lock_operations();

// Calls of VX_Renderer_Data::update_current_options so far, on any renderer.
VX_API std::int64_t update_current_options_calls();

// host_call_count(Host_Call::contour_process): building a clip mask makes one call, as it
// restricts the clip region to the window.
VX_API std::int64_t contour_process_calls();

} // namespace vx_standin
