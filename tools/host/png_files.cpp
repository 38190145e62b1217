/*
 * Reads PNG files through libpng into pictures of either one-byte palette indices or four-byte
 * pixels, whole or as bands of rows from a chosen part. A source first reads only the header,
 * checks it and charges its pixels to a shared budget; begin then prepares a part, and next_rows
 * hands out its bands from top to bottom. Plain pictures are decoded row by row, interlaced ones
 * completely in begin. The reader goes away with the last band or a failure, and errors surface as
 * Input_Error.
 */
#include "png_files.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <sys/stat.h>

#include "failure.h"

// libpng reports errors by longjmp. Only small functions call setjmp, and everything that lives
// in their frames is trivial, so the jump skips no destructor; what they fill is owned by the
// caller. libpng keeps the reader's and the writer's address: they never move.
struct Png_Reader {
    std::FILE* file = nullptr;
    bool owns_file = true; // standard input stays open
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
    bool libpng_failed = false; // else the message is the host's own
    int error_number = 0;       // errno when libpng gave up, for a read that failed

    // Copes with a half-built reader, since open_reader throws at several stages and leaves the
    // cleanup to this. The libpng state goes before the file it reads from.
    ~Png_Reader() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr && owns_file)
            std::fclose(file);
    }
};

namespace {

using Reader = Png_Reader;

// Must not return to libpng, so it ends in a jump to the latest setjmp. errno is saved first,
// before formatting the message can change it.
void on_png_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    reader->error_number = errno;
    reader->libpng_failed = true;
    std::snprintf(reader->message, sizeof reader->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The palette and transparency pointers borrow from the reader's info struct: picture_of has to
// copy them while that reader still lives.
struct Header {
    png_uint_32 width;
    png_uint_32 height;
    int color_type;
    std::size_t row_bytes;
    int palette_size;
    png_colorp palette;
    int transparency_size;
    png_bytep transparency;
    bool interlaced;
};

bool read_header(Reader& reader, Header& header) {
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_init_io(reader.png, reader.file);
    // open_reader has already consumed the eight signature bytes, so libpng must start after them.
    png_set_sig_bytes(reader.png, 8);
    png_read_info(reader.png, reader.info);
    int bit_depth = 0;
    int interlace = 0;
    png_get_IHDR(reader.png, reader.info, &header.width, &header.height, &bit_depth,
                 &header.color_type, &interlace, nullptr, nullptr);
    // Checked before any row memory is sized from the header, and it also keeps both sides within
    // the signed 32-bit fields of Picture. libpng_failed stays false here, so read_failure passes
    // this message on unchanged.
    if (header.width > max_png_side || header.height > max_png_side) {
        std::snprintf(reader.message, sizeof reader.message,
                      "%u x %u pixels is larger than the %d x %d this host accepts", header.width,
                      header.height, max_png_side, max_png_side);
        return false;
    }
    if (header.color_type == PNG_COLOR_TYPE_PALETTE) {
        // One index per byte, whatever the depth: five pixels at 2 bits fill two bytes in the file
        // but five after unpacking.
        if (bit_depth < 8)
            png_set_packing(reader.png);
    } else {
        // These steps bring all other colour types to 8-bit red, green, blue and alpha. Expanding
        // also turns a tRNS chunk into alpha, which is why the opaque filler below is added only
        // when the file has neither an alpha channel nor that chunk.
        png_set_expand(reader.png);
        png_set_strip_16(reader.png);
        if ((header.color_type & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb(reader.png);
        if ((header.color_type & PNG_COLOR_MASK_ALPHA) == 0 &&
            !png_get_valid(reader.png, reader.info, PNG_INFO_tRNS))
            png_set_add_alpha(reader.png, 0xff, PNG_FILLER_AFTER);
    }
    // Gives the number of passes, 7 for an interlaced file and 1 otherwise. It has to come before
    // png_read_update_info, which settles the transformations; only after that does the row size
    // describe the converted rows.
    header.interlaced = png_set_interlace_handling(reader.png) > 1;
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
    // The jump point is set anew because the one from read_header belongs to a frame that has
    // already returned.
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_read_image(reader.png, rows);
    // Reads the chunks after the pixels, so damage there is reported as well.
    png_read_end(reader.png, nullptr);
    return true;
}

// Reads the rows of a picture that is not interlaced, one at a time into row, from next_row
// until end, and keeps those of the part from part row first on in out, a row of the part
// after the other: the rest of the picture never takes memory, yet all of the file is read and
// checked. With end at the picture's height, the file's end is read too.
bool read_rows_until(Reader& reader,
                     png_bytep row,
                     std::size_t pixel_size,
                     const Picture_Part& part,
                     std::int32_t first,
                     png_uint_32& next_row,
                     png_uint_32 end,
                     std::uint8_t* out) {
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    const std::size_t part_bytes = pixel_size * static_cast<std::size_t>(part.width);
    for (; next_row < end; ++next_row) {
        png_read_row(reader.png, row, nullptr);
        // The row's place within this band, negative above it. With the part's top at 10 and 4
        // rows already taken, file row 14 gives 0 and lands at the start of out. Rows below the
        // part are decoded but not copied.
        const std::int64_t k = std::int64_t{next_row} - part.top - first;
        if (k >= 0 && std::int64_t{next_row} < std::int64_t{part.top} + part.height)
            std::memcpy(out + static_cast<std::size_t>(k) * part_bytes,
                        row + pixel_size * static_cast<std::size_t>(part.left), part_bytes);
    }
    if (end == height)
        png_read_end(reader.png, nullptr);
    return true;
}

// Why libpng stopped, in the words of its cause: libpng says "Read Error" alike for a failed
// read and for a file that ends early.
std::string read_failure(const Reader& reader) {
    if (!reader.libpng_failed)
        return reader.message;
    // The stream's own flags tell the cases apart. The saved errno is used because later calls may
    // have changed the current one.
    if (std::ferror(reader.file))
        return std::strerror(reader.error_number);
    if (std::feof(reader.file))
        return "the file is truncated";
    return reader.message;
}

// Returns a reader placed just before the pixel rows, with the header filled. A throw on the way
// releases what was opened, through the reader's destructor.
std::unique_ptr<Png_Reader> open_reader(const std::string& path, Header& header) {
    auto reader = std::make_unique<Png_Reader>();
    if (path == "-") {
        reader->file = stdin;
        reader->owns_file = false;
    } else {
        reader->file = std::fopen(path.c_str(), "rb");
    }
    if (reader->file == nullptr)
        throw Input_Error("cannot open " + path + ": " + std::strerror(errno));
    png_byte signature[8];
    const std::size_t signature_bytes = std::fread(signature, 1, sizeof signature, reader->file);
    if (std::ferror(reader->file))
        throw Input_Error("cannot read " + path + ": " + std::strerror(errno));
    // A short file that matches the signature so far counts as cut off; an empty one, or one that
    // differs, is reported as not a PNG.
    if (signature_bytes < sizeof signature && signature_bytes > 0 &&
        png_sig_cmp(signature, 0, signature_bytes) == 0)
        throw Input_Error("cannot read " + path + ": the file is truncated");
    if (signature_bytes < sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw Input_Error(path + " is not a PNG file");
    reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader.get(), on_png_error,
                                         on_png_warning);
    if (reader->png != nullptr)
        reader->info = png_create_info_struct(reader->png);
    if (reader->png == nullptr || reader->info == nullptr)
        throw Input_Error("cannot read " + path + ": out of memory");
    if (!read_header(*reader, header))
        throw Input_Error("cannot read " + path + ": " + read_failure(*reader));
    return reader;
}

std::size_t pixel_bytes(const Picture& picture) {
    return picture.kind == Picture::Kind::indexed ? 1 : 4;
}

Picture picture_of(const Header& header, const std::string& path) {
    Picture picture;
    picture.width = static_cast<std::int32_t>(header.width);
    picture.height = static_cast<std::int32_t>(header.height);
    picture.kind = header.color_type == PNG_COLOR_TYPE_PALETTE ? Picture::Kind::indexed
                                                               : Picture::Kind::rgba;
    // The row copies rely on this size: a row of 100 pixels must be 100 bytes when indexed and 400
    // otherwise.
    if (header.row_bytes != pixel_bytes(picture) * header.width)
        throw Input_Error("cannot read " + path + ": unexpected row layout");
    if (picture.kind == Picture::Kind::indexed) {
        // Entries the file does not define stay black, so same_header compares defined values
        // throughout.
        picture.palette.fill({0, 0, 0, 255});
        picture.palette_size = std::min(header.palette_size, 256);
        for (int i = 0; i < picture.palette_size; ++i)
            picture.palette[static_cast<std::size_t>(i)] = {
                    header.palette[i].red, header.palette[i].green, header.palette[i].blue, 255};
        // Only an alpha of exactly 0 makes an index transparent: for alphas 0, 128 and 255 the
        // list holds just index 0. A shorter tRNS chunk leaves the remaining indices opaque.
        for (int i = 0; i < std::min(header.transparency_size, 256); ++i)
            if (header.transparency[i] == 0)
                picture.transparent_indices.push_back(static_cast<std::uint8_t>(i));
    }
    return picture;
}

// Compares what picture_of took from two openings of a file, not the pixels. The fourth colour
// field is left out because picture_of sets it to 255 in each entry.
bool same_header(const Picture& a, const Picture& b) {
    return a.kind == b.kind && a.width == b.width && a.height == b.height &&
           a.palette_size == b.palette_size && a.transparent_indices == b.transparent_indices &&
           std::equal(a.palette.begin(), a.palette.end(), b.palette.begin(),
                      [](const VX_RGB32& p, const VX_RGB32& q) {
                          return p.red == q.red && p.green == q.green && p.blue == q.blue;
                      });
}

// A regular file can be opened again by its name and read the same; a pipe or a terminal
// cannot.
bool opens_again(const Png_Reader& reader) {
    // Standard input is excluded even when redirected from a regular file, as its path "-" cannot
    // name that file again.
    struct stat status {};
    return reader.owns_file && fstat(fileno(reader.file), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

// The total grows only after both checks pass, so a refused picture uses up nothing.
void Pixel_Budget::take(const std::string& path, std::int64_t width, std::int64_t height) {
    const std::int64_t pixels = width * height;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (pixels > each_)
        throw Input_Error("cannot read " + path + ": " + size + " is " + std::to_string(pixels) +
                          " pixels, more than the " + std::to_string(each_) +
                          " an input may have (see --max-pixels)");
    // Compares with what is left: with 100 allowed and 70 taken, a picture of 40 exceeds the
    // remaining 30, and the message names 110.
    if (pixels > all_ - taken_)
        throw Input_Error("cannot read " + path + ": its " + size + " pixels bring the inputs to " +
                          std::to_string(taken_ + pixels) + ", more than the " +
                          std::to_string(all_) +
                          " all inputs together may have (see --max-pixels)");
    taken_ += pixels;
}

// The budget is charged from the header alone, before any pixel is decoded. A file that can be
// reopened is closed again, so a waiting source holds no descriptor; a pipe keeps its reader, as
// its consumed bytes cannot be read twice.
Png_Source::Png_Source(std::string path, Pixel_Budget& budget) : path_(std::move(path)) {
    Header header{};
    reader_ = open_reader(path_, header);
    header_ = picture_of(header, path_);
    interlaced_ = header.interlaced;
    budget.take(path_, header_.width, header_.height);
    if (opens_again(*reader_))
        reader_.reset();
}

// Defined here because deleting the reader needs the full type of Png_Reader.
Png_Source::~Png_Source() = default;

// Must precede next_rows. It reopens a file the constructor closed, and refuses it if the header
// no longer matches the one the budget and the caller's part were based on.
void Png_Source::begin(const Picture_Part& part) {
    if (!reader_) {
        Header header{};
        reader_ = open_reader(path_, header);
        if (!same_header(picture_of(header, path_), header_))
            throw Input_Error("cannot read " + path_ + ": it changed while the host read it");
    }
    part_ = part;
    part_rows_taken_ = 0;
    next_file_row_ = 0;
    const std::size_t row_bytes = pixel_bytes(header_) * static_cast<std::size_t>(header_.width);
    if (!interlaced_) {
        row_.resize(row_bytes);
        return;
    }
    // Every pass of an interlaced picture adds to every row: it is read whole.
    whole_.resize(row_bytes * static_cast<std::size_t>(header_.height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(header_.height));
    // libpng writes through this table of row addresses into the single block, going through the
    // passes itself.
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = whole_.data() + y * row_bytes;
    if (!read_rows(*reader_, rows.data()))
        fail_reading();
}

// Each call continues where the previous one stopped, and the band is cut at the part's end: with
// 6 of 8 rows taken, asking for 3 gives 2. After the last band the reader is gone, so a further
// call throws.
Picture Png_Source::next_rows(std::int32_t count) {
    if (!reader_)
        throw Input_Error("cannot read " + path_ + ": it was read already");
    count = std::min(count, part_.height - part_rows_taken_);
    const std::size_t size = pixel_bytes(header_);
    const std::size_t part_bytes = size * static_cast<std::size_t>(part_.width);
    Picture picture = header_;
    picture.width = part_.width;
    picture.height = count;
    picture.pixels.resize(part_bytes * static_cast<std::size_t>(count));
    const bool last = part_rows_taken_ + count == part_.height;
    if (!interlaced_) {
        // The last band reads the file to its end, so that a fault after the part still fails
        // the run.
        const auto end = static_cast<png_uint_32>(last ? header_.height
                                                       : part_.top + part_rows_taken_ + count);
        if (!read_rows_until(*reader_, row_.data(), size, part_, part_rows_taken_, next_file_row_,
                             end, picture.pixels.data()))
            fail_reading();
    } else {
        // Offsets count in full picture rows, not part rows: at 100 pixels of 4 bytes, a part at
        // left 2 and top 10 starts at byte 10 * 400 + 8 = 4008.
        const std::size_t row_bytes = size * static_cast<std::size_t>(header_.width);
        for (std::int32_t y = 0; y < count; ++y)
            std::memcpy(picture.pixels.data() + static_cast<std::size_t>(y) * part_bytes,
                        whole_.data() +
                                static_cast<std::size_t>(part_.top + part_rows_taken_ + y) *
                                        row_bytes +
                                size * static_cast<std::size_t>(part_.left),
                        part_bytes);
    }
    part_rows_taken_ += count;
    if (last) {
        // Frees the file, the libpng state and the row buffers now instead of when the source is
        // destroyed.
        reader_.reset();
        row_ = {};
        whole_ = {};
    }
    return picture;
}

void Png_Source::fail_reading() {
    // Taken before the reset, because the reason is read from the reader and its open file.
    const std::string failure = read_failure(*reader_);
    reader_.reset();
    throw Input_Error("cannot read " + path_ + ": " + failure);
}

// Asking for the full height makes the one band also the last, so the file is checked to its end
// and closed.
Picture Png_Source::decode(const Picture_Part& part) {
    begin(part);
    return next_rows(part.height);
}

Picture Png_Source::decode() {
    return decode({0, 0, header_.width, header_.height});
}

// Uses a budget of its own, so pictures read elsewhere do not count against this one.
Picture read_png(const std::string& path) {
    Pixel_Budget budget(default_max_input_pixels, 4 * default_max_input_pixels);
    return Png_Source(path, budget).decode();
}
