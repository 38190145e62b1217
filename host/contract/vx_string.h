#pragma once

#include <string>
#include <string_view>

#include "host/contract/vx_api.h"
#include "host/contract/vx_object.h"

// The host's string: option names are compared by their exact text. Its text lives in host
// memory; a text too long for the string itself throws std::bad_alloc when that runs out.
class VX_API VX_String {
public:
    VX_String() = default;
    VX_String(const char* text) : text_(text != nullptr ? text : "") {}
    VX_String(std::string_view text) : text_(text) {}

    std::string_view view() const noexcept { return text_; }
    const char* c_str() const noexcept { return text_.c_str(); }
    friend bool operator==(const VX_String& a, const VX_String& b) noexcept {
        return a.text_ == b.text_;
    }

private:
    std::basic_string<char, std::char_traits<char>, VX_Allocator<char>> text_;
};
