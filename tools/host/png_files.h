#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/contract/vx_types.h"

// A picture as PNG files hold it: rows top-down, tightly packed.
struct Picture {
    enum class Kind { rgba, indexed };

    Kind kind = Kind::rgba;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // rgba: 4 bytes a pixel in VX_RGB32 order; indexed: 1 palette index a pixel.
    std::vector<std::uint8_t> pixels;
    // indexed only: the PNG's palette, padded to 256 entries with opaque black.
    std::array<VX_RGB32, 256> palette{};
    std::int32_t palette_size = 0;
    // indexed only: the indices the file's transparency chunk makes fully transparent.
    std::vector<std::uint8_t> transparent_indices;
};

inline constexpr std::int32_t max_png_side = 16384;

// Decoded pixels that each input may have unless told otherwise: the largest canvas. All
// inputs together may have four times as many.
inline constexpr std::int64_t default_max_input_pixels = std::int64_t{8192} * 8192;

// The decoded pixels a run may still take, charged from each file's header before anything is
// decoded, so that a small file that inflates to a huge picture is refused at once.
class Pixel_Budget {
public:
    Pixel_Budget(std::int64_t each, std::int64_t all) : each_(each), all_(all) {}

    // Throws Input_Error, naming the file and the limit it passes, when width x height is more
    // than one input may have or than all inputs together may still have.
    void take(const std::string& path, std::int64_t width, std::int64_t height);

private:
    std::int64_t each_;
    std::int64_t all_;
    std::int64_t taken_ = 0;
};

struct Png_Reader;

// A rectangle of a picture: left + width and top + height lie within it.
struct Picture_Part {
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
};

// A PNG file ("-": standard input) whose header has been read and whose pixels have not. A
// run reads every header first, so that sizes, palettes and limits are settled before any
// picture takes memory, and decodes each picture only when it is drawn: at most one input's
// pixels are held at a time. A palette PNG (any bit depth) is indexed, every other kind rgba
// (grey and RGB made opaque, 16-bit channels cut to 8). Throws Input_Error, naming the file,
// when the file cannot be read, is not a PNG, is corrupt, is larger than max_png_side either
// way or passes the budget.
class Png_Source {
public:
    Png_Source(std::string path, Pixel_Budget& budget);
    Png_Source(const Png_Source&) = delete;
    Png_Source& operator=(const Png_Source&) = delete;
    ~Png_Source();

    // Everything of the picture but its pixels.
    const Picture& header() const noexcept { return header_; }

    // The part of the picture inside header()'s rectangle, as a picture of its own; once. All
    // of the file is still read and checked, but only the part's rows take memory (all of
    // them when the file is interlaced, while it is read). A regular file is opened again for
    // them, so that a run of many inputs keeps no file open meanwhile, and is refused if its
    // header is no longer the one read; anything else (standard input, a pipe) stays open
    // until then.
    Picture decode(const Picture_Part& part);
    Picture decode();

    // The same, a band of rows at a time, so that a large part never takes memory whole: begin,
    // then next_rows until the part's last row is taken, which also reads the rest of the file
    // and checks it. A band holds count rows, fewer at the part's end.
    void begin(const Picture_Part& part);
    Picture next_rows(std::int32_t count);

private:
    [[noreturn]] void fail_reading();

    std::string path_;
    Picture header_;
    bool interlaced_ = false;
    std::unique_ptr<Png_Reader> reader_;
    Picture_Part part_{};
    std::int32_t part_rows_taken_ = 0;
    std::uint32_t next_file_row_ = 0;
    std::vector<std::uint8_t> row_;   // one row of the file, not interlaced
    std::vector<std::uint8_t> whole_; // all of an interlaced file
};

// A Png_Source decoded at once, within the default limits.
Picture read_png(const std::string& path);

// A picture reached a row at a time where it lies, so that writing it copies none of it:
// rows[y] is its row y from the top, laid out as Picture::pixels lays out a row. The rows
// belong to whoever made it.
struct Picture_Rows {
    Picture::Kind kind = Picture::Kind::rgba;
    std::int32_t width = 0;
    std::vector<const std::uint8_t*> rows;
    // indexed only: all 256 entries are written.
    std::array<VX_RGB32, 256> palette{};

    std::int32_t height() const noexcept { return static_cast<std::int32_t>(rows.size()); }
};
