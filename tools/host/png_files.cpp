#include "png_files.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

#include "blank_png_image.h"
#include "failure.h"

namespace {

// libpng reports errors by longjmp. Only the two small functions below call setjmp, and
// everything that lives in their frames is trivial, so the jump skips no destructor; what they
// fill is owned by the caller.
struct Reader {
    std::FILE* file = nullptr;
    bool owns_file = true; // standard input stays open
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
    bool libpng_failed = false; // else the message is the host's own
    int error_number = 0;       // errno when libpng gave up, for a read that failed

    ~Reader() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr && owns_file)
            std::fclose(file);
    }
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    reader->error_number = errno;
    reader->libpng_failed = true;
    std::snprintf(reader->message, sizeof reader->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int color_type;
    std::size_t row_bytes;
    int palette_size;
    png_colorp palette;
    int transparency_size;
    png_bytep transparency;
};

bool read_header(Reader& reader, Header& header) {
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_init_io(reader.png, reader.file);
    png_set_sig_bytes(reader.png, 8);
    png_read_info(reader.png, reader.info);
    int bit_depth = 0;
    int interlace = 0;
    png_get_IHDR(reader.png, reader.info, &header.width, &header.height, &bit_depth,
                 &header.color_type, &interlace, nullptr, nullptr);
    if (header.width > max_png_side || header.height > max_png_side) {
        std::snprintf(reader.message, sizeof reader.message,
                      "%u x %u pixels is larger than the %d x %d this host accepts", header.width,
                      header.height, max_png_side, max_png_side);
        return false;
    }
    if (header.color_type == PNG_COLOR_TYPE_PALETTE) {
        if (bit_depth < 8)
            png_set_packing(reader.png);
    } else {
        png_set_expand(reader.png);
        png_set_strip_16(reader.png);
        if ((header.color_type & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb(reader.png);
        if ((header.color_type & PNG_COLOR_MASK_ALPHA) == 0 &&
            !png_get_valid(reader.png, reader.info, PNG_INFO_tRNS))
            png_set_add_alpha(reader.png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    header.row_bytes = png_get_rowbytes(reader.png, reader.info);
    header.palette_size = 0;
    header.palette = nullptr;
    header.transparency_size = 0;
    header.transparency = nullptr;
    if (header.color_type == PNG_COLOR_TYPE_PALETTE) {
        png_get_PLTE(reader.png, reader.info, &header.palette, &header.palette_size);
        if (png_get_valid(reader.png, reader.info, PNG_INFO_tRNS))
            png_get_tRNS(reader.png, reader.info, &header.transparency, &header.transparency_size,
                         nullptr);
    }
    return true;
}

bool read_rows(Reader& reader, png_bytep* rows) {
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_read_image(reader.png, rows);
    png_read_end(reader.png, nullptr);
    return true;
}

// Why libpng stopped, in the words of its cause: libpng says "Read Error" alike for a failed
// read and for a file that ends early.
std::string read_failure(const Reader& reader) {
    if (!reader.libpng_failed)
        return reader.message;
    if (std::ferror(reader.file))
        return std::strerror(reader.error_number);
    if (std::feof(reader.file))
        return "the file is truncated";
    return reader.message;
}

} // namespace

Picture read_png(const std::string& path) {
    Reader reader;
    if (path == "-") {
        reader.file = stdin;
        reader.owns_file = false;
    } else {
        reader.file = std::fopen(path.c_str(), "rb");
    }
    if (reader.file == nullptr)
        throw Input_Error("cannot open " + path + ": " + std::strerror(errno));
    png_byte signature[8];
    const std::size_t signature_bytes = std::fread(signature, 1, sizeof signature, reader.file);
    if (std::ferror(reader.file))
        throw Input_Error("cannot read " + path + ": " + std::strerror(errno));
    if (signature_bytes < sizeof signature && signature_bytes > 0 &&
        png_sig_cmp(signature, 0, signature_bytes) == 0)
        throw Input_Error("cannot read " + path + ": the file is truncated");
    if (signature_bytes < sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw Input_Error(path + " is not a PNG file");
    reader.png =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_png_error, on_png_warning);
    if (reader.png != nullptr)
        reader.info = png_create_info_struct(reader.png);
    if (reader.png == nullptr || reader.info == nullptr)
        throw Input_Error("cannot read " + path + ": out of memory");

    Header header{};
    if (!read_header(reader, header))
        throw Input_Error("cannot read " + path + ": " + read_failure(reader));

    Picture picture;
    picture.width = static_cast<std::int32_t>(header.width);
    picture.height = static_cast<std::int32_t>(header.height);
    picture.kind = header.color_type == PNG_COLOR_TYPE_PALETTE ? Picture::Kind::indexed
                                                               : Picture::Kind::rgba;
    const std::size_t pixel_bytes = picture.kind == Picture::Kind::indexed ? 1 : 4;
    if (header.row_bytes != pixel_bytes * header.width)
        throw Input_Error("cannot read " + path + ": unexpected row layout");
    if (picture.kind == Picture::Kind::indexed) {
        picture.palette.fill({0, 0, 0, 255});
        picture.palette_size = std::min(header.palette_size, 256);
        for (int i = 0; i < picture.palette_size; ++i)
            picture.palette[static_cast<std::size_t>(i)] = {
                    header.palette[i].red, header.palette[i].green, header.palette[i].blue, 255};
        for (int i = 0; i < std::min(header.transparency_size, 256); ++i)
            if (header.transparency[i] == 0)
                picture.transparent_indices.push_back(static_cast<std::uint8_t>(i));
    }
    picture.pixels.resize(header.row_bytes * header.height);
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y)
        rows[y] = picture.pixels.data() + y * header.row_bytes;
    if (!read_rows(reader, rows.data()))
        throw Input_Error("cannot read " + path + ": " + read_failure(reader));
    return picture;
}

void write_png(std::FILE* file, const std::string& name, const Picture& picture) {
    png_image image = blank_png_image(picture.width, picture.height, 0);

    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> colormap;
    if (picture.kind == Picture::Kind::indexed) {
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 256;
        for (const VX_RGB32& color : picture.palette)
            colormap.insert(colormap.end(), {color.red, color.green, color.blue});
        pixels = picture.pixels;
    } else {
        image.format = PNG_FORMAT_RGB;
        pixels.reserve(picture.pixels.size() / 4 * 3);
        for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
            pixels.insert(pixels.end(), picture.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                          picture.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }

    errno = 0;
    const bool written = png_image_write_to_stdio(&image, file, 0, pixels.data(), 0,
                                                  colormap.empty() ? nullptr : colormap.data());
    // libpng says "Write Error" for every failed write; the stream's errno says why (no space
    // left, the file size limit, an I/O error).
    const int error_number = errno;
    const std::string reason = written ? ""
                               : std::ferror(file) && error_number != 0
                                       ? std::strerror(error_number)
                                       : image.message;
    png_image_free(&image);
    if (!reason.empty())
        throw Input_Error("cannot write " + name + ": " + reason);
    if (std::fflush(file) != 0 || std::ferror(file))
        throw Input_Error("cannot write " + name + ": " + std::strerror(errno));
}
