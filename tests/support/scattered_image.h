#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/contract/vx_image.h"

// Image data whose rows lie in memory bottom row first with a gap between them, so that
// rows[k] is not rows[0] + k x row_bytes. data holds the rows top-down, tightly packed.
class Scattered_Image : public VX_Image_Data {
public:
    Scattered_Image(std::int32_t w, std::int32_t h, VX_Image_Format f, const std::uint8_t* data) {
        const std::int32_t length = w * (f == VX_Image_Format_RGB32 ? 4 : 1);
        storage.resize(static_cast<std::size_t>((length + 8) * h));
        table.resize(static_cast<std::size_t>(h));
        for (std::int32_t k = 0; k < h; ++k) {
            table[static_cast<std::size_t>(k)] = storage.data() + (h - 1 - k) * (length + 8);
            std::copy(data + k * length, data + (k + 1) * length,
                      table[static_cast<std::size_t>(k)]);
        }
        rows = table.data();
        width = w;
        height = h;
        row_bytes = length;
        format = f;
    }
    VX_Image_Data* clone() const override { return new VX_Image_Data(*this); }

    std::vector<std::uint8_t> storage;
    std::vector<std::uint8_t*> table;
};
