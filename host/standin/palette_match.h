#pragma once

#include <cstdint>

#include "host/contract/vx_image.h"
#include "host/contract/vx_renderer.h"
#include "host/contract/vx_types.h"

// How the stand-in host turns 32-bit colour into palette indices, shared by its standard
// routines and its framebuffer renderer so that both pick the same index for a colour.
namespace vx_standin {

// The owner's "Palette", or null when the owner, the option or the palette is missing. The
// palette stays alive for as long as the owner's option holds it.
VX_API const VX_Palette_Data* owner_palette(const VX_Owner* owner);

// The index whose colour is nearest to colour by squared distance over the three colour
// bytes; alpha plays no part. Ties go to the lowest index.
VX_API std::uint8_t nearest_palette_index(const VX_Palette_Data& palette, VX_RGB32 color);

// Remembers the last colour it matched: images usually repeat a colour many times in a row.
class Palette_Matcher {
public:
    explicit Palette_Matcher(const VX_Palette_Data& palette) : palette_(palette) {}

    std::uint8_t index_of(VX_RGB32 color) {
        if (!valid_ || color.red != last_.red || color.green != last_.green ||
            color.blue != last_.blue) {
            last_ = color;
            last_index_ = nearest_palette_index(palette_, color);
            valid_ = true;
        }
        return last_index_;
    }

private:
    const VX_Palette_Data& palette_;
    VX_RGB32 last_{};
    std::uint8_t last_index_ = 0;
    bool valid_ = false;
};

} // namespace vx_standin
