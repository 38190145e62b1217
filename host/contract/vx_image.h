#pragma once

#include <cstdint>

#include "host/contract/vx_object.h"
#include "host/contract/vx_types.h"

// Pixel formats of host images.
//  - mask_1bit: one bit a pixel, most significant bit first; rows lie bottom-up, so row y - 1
//    begins row_bytes after row y. A row holds width bits rounded up to whole 64-bit words.
//  - index8: one palette index a byte; rows top-down.
//  - rgb32: one VX_RGB32 a pixel; rows top-down.
enum VX_Image_Format : std::int32_t {
    VX_Image_Format_Mask_1bit = 0,
    VX_Image_Format_Index8 = 1,
    VX_Image_Format_RGB32 = 2,
};

// The pixels of one host image, reached through rows[y] for 0 <= y < height.
class VX_API VX_Image_Data : public VX_Counted_Object {
public:
    // An image that holds nothing: rows null, 0 x 0. Subclasses may attach rows of their own.
    VX_Image_Data() = default;
    // Allocates width x height pixels of format, copied from data when it is not null
    // (data then holds the rows top-down, tightly packed at row_bytes), else zeroed.
    // When the size is negative or the memory cannot be had, the image stays 0 x 0.
    VX_Image_Data(std::int32_t width,
                  std::int32_t height,
                  VX_Image_Format format,
                  const void* data);
    VX_Image_Data(const VX_Image_Data& other);
    ~VX_Image_Data() override;

    VX_Image_Data* clone() const override;

    std::uint8_t** rows = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t row_bytes = 0;
    VX_Image_Format format = VX_Image_Format_RGB32;

protected:
    void release_storage() noexcept;

    // Host memory of the pixels and of the row table, with the sizes it was allocated at.
    std::uint8_t* storage_ = nullptr;
    std::uint8_t** owned_rows_ = nullptr;
    std::size_t storage_size_ = 0;
    std::size_t row_table_size_ = 0;
};

// Counted handle to the image data of a host image.
class VX_Shared_Image : public VX_Handle<VX_Image_Data> {
public:
    using VX_Handle<VX_Image_Data>::VX_Handle;
    using VX_Handle<VX_Image_Data>::operator=;
    VX_Shared_Image() = default;
    // A new host image (see VX_Image_Data); the flags and the last argument are the host's
    // and ignored by the stand-in. Null when the host cannot allocate.
    VX_API VX_Shared_Image(std::int32_t width,
                           std::int32_t height,
                           VX_Image_Format format,
                           std::int32_t flags,
                           const void* data,
                           bool share_data);
};

struct VX_Palette_Entry {
    VX_RGB32 color;
    std::uint8_t reserved[4];
};
static_assert(sizeof(VX_Palette_Entry) == 8);

// A host palette: 256 entries in index order, each 8 bytes whose first 4 are its colour.
class VX_API VX_Palette_Data : public VX_Counted_Object {
public:
    VX_Palette_Data();
    VX_Palette_Data* clone() const override;

    static constexpr std::int32_t entry_count = 256;
    VX_Palette_Entry entries[entry_count];
};

using VX_Palette = VX_Handle<VX_Palette_Data>;
