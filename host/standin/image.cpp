/*
 * Builds the pixel storage behind images: one block of pixels and a table of row pointers, so that
 * readers go through rows[y] whichever way the rows are stored. The main constructor sets rows,
 * width, height and row_bytes last, once both allocations have succeeded, which makes rows the
 * test of a usable image. Copies are made by the same constructor and then filled row by row.
 */
#include <cstring>
#include <limits>

#include "host/contract/vx_image.h"

namespace {

// Row length in bytes, or -1 when it does not fit the host's 32-bit row_bytes.
std::int64_t row_length(std::int64_t width, VX_Image_Format format) {
    switch (format) {
    // Rounded up to 8-byte steps: 64 pixels take 8 bytes, 65 take 16.
    case VX_Image_Format_Mask_1bit:
        // Whole 64-bit words, so that mask readers may take a row a word at a time.
        return (width + 63) / 64 * 8;
    case VX_Image_Format_Index8:
        return width;
    case VX_Image_Format_RGB32:
        return width * 4;
    }
    // Reached by a format value outside the cases above; the constructor gives up on it.
    return -1;
}

} // namespace

VX_Image_Data::VX_Image_Data(std::int32_t image_width,
                             std::int32_t image_height,
                             VX_Image_Format image_format,
                             const void* data)
    : format(image_format) {
    if (image_width < 0 || image_height < 0)
        return;
    const std::int64_t length = row_length(image_width, image_format);
    // At four bytes a pixel, a width of 536870911 still fits, with 2147483644 bytes; one more
    // pixel does not.
    if (length < 0 || length > std::numeric_limits<std::int32_t>::max())
        return;
    // Both factors are below 2^31, so the 64-bit product cannot overflow.
    const std::int64_t total = length * image_height;
    // Every image, even 0 x 0, gets a row table and storage, so rows is never null on success.
    storage_size_ = static_cast<std::size_t>(total > 0 ? total : 1);
    row_table_size_ =
            static_cast<std::size_t>(image_height > 0 ? image_height : 1) * sizeof(std::uint8_t*);
    storage_ = static_cast<std::uint8_t*>(VX_Memory::allocate(storage_size_));
    owned_rows_ = static_cast<std::uint8_t**>(
            storage_ != nullptr ? VX_Memory::allocate(row_table_size_) : nullptr);
    // Either block may be the missing one; releasing a null block does nothing.
    if (storage_ == nullptr || owned_rows_ == nullptr) {
        release_storage();
        return;
    }
    if (data != nullptr)
        std::memcpy(storage_, data, static_cast<std::size_t>(total));
    else
        std::memset(storage_, 0, static_cast<std::size_t>(total > 0 ? total : 1));
    // Mask rows are stored last row first: at height 3, rows[0] points at stored row 2 and rows[2]
    // at stored row 0.
    const bool bottom_up = image_format == VX_Image_Format_Mask_1bit;
    for (std::int64_t y = 0; y < image_height; ++y) {
        const std::int64_t stored_row = bottom_up ? image_height - 1 - y : y;
        owned_rows_[y] = storage_ + stored_row * length;
    }
    if (bottom_up && data != nullptr) {
        // data comes top-down like every other format; the stored rows run the other way.
        for (std::int64_t y = 0; y < image_height; ++y)
            std::memcpy(owned_rows_[y], static_cast<const std::uint8_t*>(data) + y * length,
                        static_cast<std::size_t>(length));
    }
    rows = owned_rows_;
    width = image_width;
    height = image_height;
    row_bytes = static_cast<std::int32_t>(length);
}

// A source without rows is copied as a 0 x 0 image.
VX_Image_Data::VX_Image_Data(const VX_Image_Data& other)
    : VX_Image_Data(other.rows != nullptr ? other.width : 0,
                    other.rows != nullptr ? other.height : 0,
                    other.format,
                    nullptr) {
    if (rows == nullptr || other.rows == nullptr)
        return;
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(rows[y], other.rows[y], static_cast<std::size_t>(row_bytes));
}

VX_Image_Data::~VX_Image_Data() {
    release_storage();
}

// The sizes must be the ones allocated with, since released blocks may be kept and found again by
// size.
void VX_Image_Data::release_storage() noexcept {
    VX_Memory::release(storage_, storage_size_);
    VX_Memory::release(owned_rows_, row_table_size_);
    storage_ = nullptr;
    owned_rows_ = nullptr;
    storage_size_ = row_table_size_ = 0;
}

VX_Image_Data* VX_Image_Data::clone() const {
    return new VX_Image_Data(*this);
}

// The two unnamed arguments have no effect. The image inside may have failed to get its pixels, so
// a filled handle still needs its rows tested.
VX_Shared_Image::VX_Shared_Image(std::int32_t width,
                                 std::int32_t height,
                                 VX_Image_Format format,
                                 std::int32_t,
                                 const void* data,
                                 bool)
    : VX_Handle<VX_Image_Data>(new VX_Image_Data(width, height, format, data)) {}

VX_Palette_Data::VX_Palette_Data() : entries() {}

VX_Palette_Data* VX_Palette_Data::clone() const {
    return new VX_Palette_Data(*this);
}
