#pragma once

#include <utility>

// The host reaches the module through a C interface: the factory, the action handlers and the
// virtual operations it calls on the renderer. An exception cannot cross it, so every entry
// runs its body through one of these. Whatever a host call or an allocation throws inside ends
// here, and the entry answers its documented failure instead: what the body had done until the
// throw stays done, and everything it held is released on the way out.

// body(), or failed when body throws.
template <class Result, class Body>
Result at_host_boundary(Result failed, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failed;
    }
}

// body(), which ends early when it throws.
template <class Body>
void at_host_boundary(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}
