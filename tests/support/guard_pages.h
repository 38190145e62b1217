#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/contract/vx_image.h"

// Images whose memory meets an inaccessible page, so that reading or storing one byte past
// what a writer may touch faults at once, as pixman's fence images do. Each comes in two
// placements: the bytes end right before an inaccessible page, or begin right after one. The
// bytes of an opened page outside the image hold canaries, which catch a stray store on the
// side that has no guard.

enum class Guard { after, before };

// An anonymous mapping whose pages are inaccessible until opened. Pages 0 and the last stay
// closed, so whatever is opened has a guard on either side.
class Guarded_Pages {
public:
    static constexpr std::uint8_t canary = 0xA5;

    explicit Guarded_Pages(std::size_t pages);
    ~Guarded_Pages();
    Guarded_Pages(const Guarded_Pages&) = delete;
    Guarded_Pages& operator=(const Guarded_Pages&) = delete;

    static std::size_t page_size();
    std::uint8_t* page(std::size_t k) const;
    // Opens count pages from page first, filled with canaries, and answers where bytes bytes
    // begin that end at the last opened page's end (after) or begin at the first's start
    // (before). bytes must fit the pages.
    std::uint8_t* place(std::size_t first, std::size_t count, std::size_t bytes, Guard guard);
    // Makes every opened page read-only.
    void seal();
    // Every opened byte outside [begin, begin + bytes) of each placement still holds a canary.
    bool canaries_intact() const;

private:
    struct Placement {
        std::uint8_t* pages;
        std::size_t page_bytes;
        std::uint8_t* begin;
        std::size_t bytes;
    };
    std::uint8_t* base_;
    std::size_t size_;
    std::vector<Placement> placements_;
};

// A colour buffer (index8 or rgb32) each of whose rows meets a guard page: row y sits in pages
// of its own, rows[] is the only way to it, and random bytes fill it.
class Guarded_Rows_Image : public VX_Image_Data {
public:
    Guarded_Rows_Image(std::int32_t width,
                       std::int32_t height,
                       VX_Image_Format format,
                       Guard guard,
                       std::uint32_t seed);

    bool canaries_intact() const { return pages_.canaries_intact(); }
    std::vector<std::vector<std::uint8_t>> contents() const;

private:
    Guarded_Pages pages_;
    std::vector<std::uint8_t*> row_table_;
};

// A 1-bit mask in the host's layout (rows bottom-up, back to back, whole 64-bit words) whose
// block of rows meets a guard page: after the end of row 0, or before the start of the last
// row. Every bit starts clear.
class Guarded_Mask : public VX_Image_Data {
public:
    Guarded_Mask(std::int32_t width, std::int32_t height, Guard guard);

    void set_bit(std::int32_t x, std::int32_t y);
    bool canaries_intact() const { return pages_.canaries_intact(); }

private:
    Guarded_Pages pages_;
    std::vector<std::uint8_t*> row_table_;
};

// Source pixels for a writer, image row k at pixels + k * row_bytes, row bytes two pages of
// either sign. Only the visible part of each visible row can be read, each meeting a guard
// page; every other pixel of the image lies in inaccessible memory. The pixels are copied from
// a plain image whose rows lie row_bytes apart.
class Guarded_Source {
public:
    struct Visible {
        std::int32_t first_row, last_row;       // image rows
        std::int32_t first_column, last_column; // pixels of a row
    };

    Guarded_Source(const std::uint8_t* plain,
                   std::int32_t plain_row_bytes,
                   std::int32_t rows,
                   std::int32_t pixel_size,
                   Visible visible,
                   Guard guard,
                   bool upwards);

    const std::uint8_t* pixels() const { return pixels_; }
    std::int32_t row_bytes() const { return row_bytes_; }

private:
    Guarded_Pages pages_;
    const std::uint8_t* pixels_;
    std::int32_t row_bytes_;
};
