#pragma once

#include <cstdint>
#include <vector>

#include "host/contract/vx_image.h"

// A host image whose rows are reached only through a scrambled rows[] table, each row with
// canary bytes on both sides. A writer that stores outside its rectangle, or that assumes the
// rows lie one stride apart, shows up as a broken canary or a wrong pixel. Allocate it with
// new and hold it in a VX_Shared_Image, as every host image is held.
class Guarded_Image : public VX_Image_Data {
public:
    static constexpr std::int32_t guard_bytes = 16;
    static constexpr std::uint8_t canary = 0xA5;

    Guarded_Image(std::int32_t width,
                  std::int32_t height,
                  VX_Image_Format format,
                  std::uint32_t seed);

    // Every canary byte still holds its value.
    bool canaries_intact() const;
    // Row y's bytes, for comparing with an expected picture.
    std::vector<std::vector<std::uint8_t>> contents() const;

private:
    std::vector<std::uint8_t> memory_;
    std::vector<std::uint8_t*> row_table_;
    std::int32_t slot_bytes_;
};
