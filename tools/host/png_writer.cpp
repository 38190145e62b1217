/*
 * Writes a picture as a PNG stream: signature, header, colour space, a palette for indexed
 * pictures, compressed rows, end chunk. write_png gives deflate_rows a row filter, which builds
 * each row from the caller's row pointers, and a sink that puts each compressed piece in an IDAT
 * chunk of its own. Chunk_Writer frames the chunks and turns a failed write into Input_Error.
 */
#include "png_writer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "band_deflate.h"
#include "failure.h"

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0})
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

class Chunk_Writer {
public:
    Chunk_Writer(std::FILE* file, const std::string& name) : file_(file), name_(name) {}

    void bytes(std::span<const std::uint8_t> data) {
        if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file_) != data.size())
            fail();
    }

    // The length counts the data alone, while the CRC covers type and data. The array's fifth
    // character is the literal's terminating zero and is not written. IEND, with no data, becomes
    // length 0, the type and the CRC of its four letters.
    void chunk(const char (&type)[5], std::span<const std::uint8_t> data) {
        std::vector<std::uint8_t> head;
        put_u32(head, static_cast<std::uint32_t>(data.size()));
        head.insert(head.end(), type, type + 4);
        uLong crc = crc32_z(0, head.data() + 4, 4);
        // zlib answers a null buffer with the initial value, not with the CRC so far.
        if (!data.empty())
            crc = crc32_z(crc, data.data(), data.size());
        bytes(head);
        bytes(data);
        std::vector<std::uint8_t> tail;
        put_u32(tail, static_cast<std::uint32_t>(crc));
        bytes(tail);
    }

    [[noreturn]] void fail() const {
        throw Input_Error("cannot write " + name_ + ": " + std::strerror(errno));
    }

private:
    std::FILE* file_;
    // A reference, so the string must outlive the writer.
    const std::string& name_;
};

// The up filter (each byte less the byte above it) at every level but 0, which stores rows
// unfiltered: on the canvases measured it gave the smallest files at the levels that keep up
// with decoding, and adaptive filtering cost more than the deflating it saved. RGB rows drop
// the canvas's alpha bytes on the way.
Row_Filter row_filter(const Picture_Rows& picture, int level) {
    const bool up = level > 0;
    const auto width = static_cast<std::size_t>(picture.width);
    // Both functions returned here refer to picture, which must outlive them. They read the row
    // above from the picture, not from filtered output, so a row can be filtered without its
    // predecessor's result.
    if (picture.kind == Picture::Kind::indexed)
        return [&picture, up, width](std::int32_t y, std::uint8_t* out) {
            const std::uint8_t* row = picture.rows[static_cast<std::size_t>(y)];
            out[0] = up ? 2 : 0;
            // The format takes the row above the first as zeros, so a plain copy is right there
            // even under filter type 2.
            if (!up || y == 0) {
                std::memcpy(out + 1, row, width);
                return;
            }
            const std::uint8_t* above = picture.rows[static_cast<std::size_t>(y) - 1];
            // The difference wraps modulo 256: 3 below 5 gives 254, and a decoder adding 5 gets 3
            // back.
            for (std::size_t x = 0; x < width; ++x)
                out[1 + x] = static_cast<std::uint8_t>(row[x] - above[x]);
        };
    return [&picture, up, width](std::int32_t y, std::uint8_t* out) {
        const std::uint8_t* row = picture.rows[static_cast<std::size_t>(y)];
        out[0] = up ? 2 : 0;
        std::uint8_t* rgb = out + 1;
        if (!up || y == 0) {
            // Pixel 2 is read from bytes 8 to 10 and written to 6 to 8; byte 11, its alpha, is
            // skipped.
            for (std::size_t x = 0; x < width; ++x)
                std::memcpy(rgb + 3 * x, row + 4 * x, 3);
            return;
        }
        const std::uint8_t* above = picture.rows[static_cast<std::size_t>(y) - 1];
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                rgb[3 * x + c] = static_cast<std::uint8_t>(row[4 * x + c] - above[4 * x + c]);
    };
}

} // namespace

void write_png(std::FILE* file,
               const std::string& name,
               const Picture_Rows& picture,
               const Png_Settings& settings,
               Row_Progress& progress) {
    const bool indexed = picture.kind == Picture::Kind::indexed;
    Chunk_Writer out(file, name);
    static constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P',  'N',  'G',
                                                              '\r', '\n', 0x1a, '\n'};
    out.bytes(signature);
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(picture.width));
    put_u32(header, static_cast<std::uint32_t>(picture.height()));
    // 8 bits a sample, colour type 3 (palette) or 2 (RGB), compression, filter and interlace
    // methods 0.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(indexed ? 3 : 2), 0, 0, 0});
    out.chunk("IHDR", header);
    // Before the palette, as the format wants.
    const std::array<std::uint8_t, 1> perceptual = {0};
    out.chunk("sRGB", perceptual);
    if (indexed) {
        std::vector<std::uint8_t> palette;
        for (const VX_RGB32& color : picture.palette)
            palette.insert(palette.end(), {color.red, color.green, color.blue});
        out.chunk("PLTE", palette);
    }
    // One filter type byte leads each row: 100 pixels take 101 bytes indexed, 301 as RGB.
    const std::size_t row_bytes = 1 + static_cast<std::size_t>(picture.width) * (indexed ? 1 : 3);
    deflate_rows(picture.height(), row_bytes, row_filter(picture, settings.level),
                 {settings.level, settings.threads}, progress,
                 [&out](std::span<const std::uint8_t> piece) { out.chunk("IDAT", piece); });
    out.chunk("IEND", {});
    // Bytes may still sit in the stream's buffer after fwrite succeeds, so a full disk may show
    // only at this flush.
    if (std::fflush(file) != 0 || std::ferror(file))
        out.fail();
}

void write_png(std::FILE* file,
               const std::string& name,
               const Picture_Rows& picture,
               const Png_Settings& settings) {
    Row_Progress progress(picture.height());
    // Marks every row final beforehand, so that a wait on this progress returns at once; nobody
    // else would advance it.
    progress.advance(picture.height());
    write_png(file, name, picture, settings, progress);
}
