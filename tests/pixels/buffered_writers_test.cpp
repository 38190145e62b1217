/*
 * Checks the writers that store an image into a renderer's colour buffer, mostly by comparing them
 * with a plain reference writer. A test gives the renderer a buffer filled from a seed, adds a
 * seeded clip mask where it needs one, builds an image and runs a writer on it. The fixture holds
 * what these steps share: the rendition, the current buffer and a second copy of the mask bits for
 * the reference to read. Buffer and mask must be in place before the write, and the expected
 * picture is worked out from the bytes the buffer held before it.
 */
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/contract/vx_rendition.h"

#include "masks/mask_cache.h"
#include "tests/support/cache_list_check.h"
#include "tests/support/contour_sets.h"
#include "tests/support/guarded_image.h"
#include "tests/support/image_writers.h"
#include "tests/support/mask_seeding.h"
#include "tests/support/pixel_fixture.h"
#include "tests/support/random_cases.h"
#include "tests/support/recording_row_loops.h"
#include "tests/support/reference_writers.h"
#include "tests/support/renderer_state.h"
#include "tests/support/test_image.h"

namespace {

// Images with one byte per pixel use this value for their transparent pixels. It has to match the
// renderer's magic_color_index; the random test, which changes that index, rewrites the image
// bytes to follow it.
constexpr std::uint8_t magic = 245;

bool is_rgb32(const Image_Writer& w) {
    return w.traits.rgb32;
}
bool is_hatched(const Image_Writer& w) {
    return w.traits.hatched;
}
bool is_masked(const Image_Writer& w) {
    return w.traits.masked;
}

// A width x rows image at start whose pixels are all opaque, each of its own value (never the
// magic index; alpha 1 or more), or transparent in runs of random length when holes is set.
Test_Image make_image(VX_DCI_Point start,
                      std::int32_t width,
                      std::int32_t rows,
                      bool rgb32,
                      std::mt19937& random,
                      bool holes,
                      std::int32_t padding = 3,
                      bool upwards = false) {
    const std::int32_t size = rgb32 ? 4 : 1;
    // A width below zero counts as zero, so the stride never falls below the padding. Ten RGB32
    // pixels with the default padding take 10 * 4 + 3 = 43 bytes, so rows need not start on a
    // multiple of four.
    const std::int32_t stride = std::max(width, 0) * size + padding;
    // One row is stored even when rows is zero or negative, so that such an image still has bytes
    // to point at.
    const std::size_t stored = static_cast<std::size_t>(std::max(rows, 1));
    // The end point is inclusive and y falls from row to row: start (3, 15) with 10 x 8 pixels
    // ends at (12, 8). A zero or negative size puts the end on the wrong side of start, which is
    // how the tests ask for an empty rectangle.
    Test_Image image{start, {start.x + width - 1, start.y - rows + 1, 0.0f}, stride, {}};
    // The extra byte keeps the vector from being empty when the width and the padding give a
    // stride of zero.
    image.bytes.resize(stored * static_cast<std::size_t>(stride) + 1);
    for (std::uint8_t& b : image.bytes)
        b = static_cast<std::uint8_t>(random());
    for (std::size_t k = 0; k < stored; ++k) {
        bool transparent = holes && (random() & 1) != 0;
        // Counts the pixels left in the current run. It starts at 1 or more, so the first pixel
        // keeps the state drawn above; after that the state flips each time the count reaches
        // zero, unless holes is off.
        std::int32_t left = 1 + static_cast<std::int32_t>(random() % 40);
        for (std::int32_t i = 0; i < width; ++i, --left) {
            if (left == 0) {
                transparent = holes && !transparent;
                left = 1 + static_cast<std::int32_t>(random() % 40);
            }
            std::uint8_t* pixel = &image.bytes[k * static_cast<std::size_t>(stride) +
                                               static_cast<std::size_t>(i * size)];
            // Byte 3 is alpha. A hole gets 0 but keeps its random colour bytes, so a writer that
            // judged by colour would be caught; the other pixels get 1 to 255.
            if (rgb32)
                pixel[3] = transparent ? 0 : static_cast<std::uint8_t>(1 + random() % 255);
            else if (transparent)
                *pixel = magic;
            else if (*pixel == magic)
                *pixel = 0;
        }
    }
    // The bytes stay where they are and only the way through them changes: the image now begins at
    // the last stored row and steps backwards. With 3 rows of 43 bytes it starts at byte 86 and
    // moves by -43.
    if (upwards) {
        image.first_row = (stored - 1) * static_cast<std::size_t>(stride);
        image.row_bytes = -stride;
    }
    return image;
}

// Puts the renderer into a chosen state and keeps beside it what the checks need. make_buffer and
// make_mask can be called again at any point and do not undo each other, so a mask stays in force
// when only the buffer is replaced.
class Buffered : public Pixel_Test {
protected:
    // Hatch pixels of one byte go through the inverse index table, so their expected values can be
    // written down only if that table is known. The first test counts on 7 turning into 7 ^ 0x5A.
    Buffered() { use_known_inverse_index(); }

    // Replaces the renderer's colour buffer with a new one filled from seed. The same size, format
    // and seed give the same starting bytes, which lets a test draw twice on one background and
    // compare the results.
    Guarded_Image&
    make_buffer(std::int32_t width, std::int32_t height, bool rgb32, std::uint32_t seed = 1) {
        auto* image = new Guarded_Image(
                width, height, rgb32 ? VX_Image_Format_RGB32 : VX_Image_Format_Index8, seed);
        state_of(*renderer_).color_buffer = image;
        // A plain pointer that takes no reference of its own, so it is good only while
        // color_buffer still holds this image.
        buffer_ = image;
        return *image;
    }

    // A mask whose width x height corner is all clear, in a new cache for a new clip region,
    // found at the renderer's window size, so that the writers find it there at once. Its one
    // more column and row stay suppressed.
    void make_mask(std::int32_t width, std::int32_t height) {
        VX_Handle<Mask_Cache> cache = Mask_Cache::create();
        seeded_ = seed_mask(*cache, width + 1, height + 1);
        ASSERT_TRUE(seeded_);
        rendition_.clip_region = seeded_->region;
        state_of(*renderer_).window_width = width + 1;
        state_of(*renderer_).window_height = height + 1;
        state_of(*renderer_).mask_cache = cache;
        // The reference's copy leaves out the extra column and row. From here on set_mask_bit
        // keeps the copy and the seeded mask in step.
        mask_.assign(static_cast<std::size_t>(height),
                     std::vector<bool>(static_cast<std::size_t>(width), false));
    }

    // Changes the bit in the seeded mask and in the reference's copy together; a change to only
    // one of them would make the reference disagree with a correct writer. x and y must lie inside
    // the size given to make_mask, because mask_ is indexed without a check.
    void set_mask_bit(std::int32_t x, std::int32_t y, bool set = true) {
        seeded_->set(x, y, set);
        mask_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = set;
    }

    // The loops run over mask_, so the seeded mask's extra column and row keep their suppressed
    // bits.
    void fill_mask(bool set) {
        for (std::size_t y = 0; y < mask_.size(); ++y)
            for (std::size_t x = 0; x < mask_[y].size(); ++x)
                set_mask_bit(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), set);
    }

    void write(const Image_Writer& writer, const Test_Image& image, VX_DCI_Point origin) {
        writer.write(*renderer_, image.call(&rendition_, origin));
    }

    // Writes image with writer and checks the buffer against the reference, its canaries and
    // its reference count.
    void
    write_and_compare(const Image_Writer& writer, const Test_Image& image, VX_DCI_Point origin) {
        // Masked or not, a writer clips through the mask at hand exactly when the rendition has
        // a clip region; without one, the masked writers store unclipped too.
        const bool masked = rendition_.clip_region && state_of(*renderer_).mask_cache;
        // Copied before the write, because the reference draws over the old bytes and skipped
        // pixels must keep them.
        Reference_Picture expected = buffer_->contents();
        reference_buffered_write(expected, image.reference(), is_rgb32(writer), is_hatched(writer),
                                 origin, state_of(*renderer_).magic_color_index,
                                 state_of(*renderer_).inverse_index, masked ? &mask_ : nullptr);
        // A writer that kept a reference to the buffer, or gave back one too many, would leave a
        // different count.
        const std::int32_t count = buffer_->reference_count;
        write(writer, image, origin);
        EXPECT_EQ(buffer_->reference_count, count);
        EXPECT_TRUE(buffer_->canaries_intact());
        const Reference_Picture got = buffer_->contents();
        // Goes row by row so that a failure names the first device row that differs.
        for (std::size_t y = 0; y < got.size(); ++y)
            ASSERT_EQ(got[y], expected[y]) << "device row " << y;
    }

    VX_Rendition rendition_;
    Guarded_Image* buffer_ = nullptr;
    // Indexed as [y][x]; true means that the pixel is suppressed.
    Reference_Mask mask_;
    std::optional<Seeded_Mask> seeded_;
    std::mt19937 random_{7};
};

// The expected row is spelled out by hand and not taken from the reference writer, so a mistake
// shared by the writers and the reference would still show here.
TEST_F(Buffered, stores_opaque_pixels_and_inverts_hatch_pixels) {
    // Device row 0: pattern columns 0 and 31, so x = 0 is a hatch pixel and x = 1..3 are not.
    for (const Image_Writer& writer : buffer_writers) {
        SCOPED_TRACE(writer.name);
        make_buffer(8, 4, is_rgb32(writer));
        make_mask(8, 4);
        const std::vector<std::uint8_t> before = buffer_->contents()[0];
        Test_Image image{{0, 0, 0.0f}, {3, 0, 0.0f}, 16, std::vector<std::uint8_t>(16)};
        if (is_rgb32(writer)) {
            // The third pixel has colours but alpha 0, so bytes 8 to 11 of the row must stay as
            // they were. The fourth has alpha 1, the smallest value that still stores.
            const VX_RGB32 source[4] = {{0x30, 0x20, 0x10, 0x80},
                                        {0x30, 0x20, 0x10, 0x80},
                                        {0x11, 0x22, 0x33, 0},
                                        {0x44, 0x55, 0x66, 1}};
            std::memcpy(image.bytes.data(), source, 16);
        } else {
            image.bytes = {7, 7, magic, 9};
            image.row_bytes = 4;
        }
        write(writer, image, image.start);
        const std::vector<std::uint8_t> row = buffer_->contents()[0];
        std::vector<std::uint8_t> expected = before;
        if (is_rgb32(writer)) {
            const std::uint8_t stored[] = {0x30, 0x20, 0x10, 0x80, 0x30, 0x20, 0x10, 0x80};
            std::memcpy(expected.data(), stored, 8);
            if (is_hatched(writer)) {
                // Each colour byte is inverted, as in 0xFF - 0x30 = 0xCF, while alpha keeps its
                // 0x80.
                const std::uint8_t inverted[] = {0xCF, 0xDF, 0xEF, 0x80};
                std::memcpy(expected.data(), inverted, 4);
            }
            const std::uint8_t alpha_one[] = {0x44, 0x55, 0x66, 1};
            std::memcpy(expected.data() + 12, alpha_one, 4);
        } else {
            // 0x07 ^ 0x5A is 0x5D. Nothing is assigned to expected[2], because the source there is
            // the magic index and the old byte must remain.
            expected[0] = is_hatched(writer) ? 7 ^ 0x5A : 7;
            expected[1] = 7;
            expected[3] = 9;
        }
        EXPECT_EQ(row, expected);
    }
}

// The image is opaque and the mask all clear, so a stored byte differs from its source only where
// the hatch inverted it. That finds the hatch pixels without reading the pattern. start.x is also
// the origin here, and moving it must not move the hatch columns.
TEST_F(Buffered, hatch_pixels_sit_on_device_columns_whatever_the_clipping) {
    struct Case {
        std::int32_t y, first, second; // x mod 32 of the hatch pixels
    };
    // The two columns are y and 31 - y in each of these rows, as 5 and 26 are for y = 5, so the
    // rows sample two crossing diagonals.
    const Case cases[] = {{0, 0, 31}, {5, 5, 26}, {31, 0, 31}, {26, 5, 26}};
    for (const Image_Writer& writer : buffer_writers) {
        if (!is_hatched(writer))
            continue;
        for (std::int32_t start_x : {0, -40, 17}) {
            SCOPED_TRACE(std::string(writer.name) + ", start.x " + std::to_string(start_x));
            make_buffer(96, 40, is_rgb32(writer));
            make_mask(96, 40);
            std::mt19937 random(3);
            // Forty rows down from y 39 cover the full height of the buffer, and 136 columns reach
            // its right edge even from the leftmost start: -40 + 136 - 1 = 95.
            const Test_Image image =
                    make_image({start_x, 39, 0.0f}, 136, 40, is_rgb32(writer), random, false);
            const Reference_Picture before = buffer_->contents();
            write(writer, image, image.start);
            const Reference_Picture after = buffer_->contents();
            const std::size_t size = is_rgb32(writer) ? 4 : 1;
            for (const Case& c : cases) {
                for (std::int32_t x = std::max(start_x, 0); x < 96; ++x) {
                    // Image row 0 lies at y 39, so device row 5 is image row 34.
                    const std::size_t k = static_cast<std::size_t>(39 - c.y);
                    const std::uint8_t source =
                            image.bytes[k * static_cast<std::size_t>(image.row_bytes) +
                                        static_cast<std::size_t>(x - start_x) * size];
                    const std::uint8_t stored = after[static_cast<std::size_t>(c.y)]
                                                     [static_cast<std::size_t>(x) * size];
                    // Comparing the first byte of a pixel is enough, since inverting an RGB32
                    // colour byte always changes it.
                    EXPECT_EQ(stored != source, (x & 31) == c.first || (x & 31) == c.second)
                            << "x " << x << ", y " << c.y;
                }
            }
        }
    }
}

TEST_F(Buffered, pattern_lines_up_across_images_and_clipped_drawing) {
    // One image drawn whole, and drawn as four pieces each with its own start as origin, and
    // hanging over every edge of the buffer: the same pixels in the buffer.
    for (const Image_Writer& writer : buffer_writers) {
        if (!is_hatched(writer))
            continue;
        SCOPED_TRACE(writer.name);
        const bool rgb32 = is_rgb32(writer);
        const std::int32_t size = rgb32 ? 4 : 1;
        std::mt19937 random(11);
        // Covers x -9 to 60 and y 47 down to -12, which is more than the 50 x 40 buffer on all
        // four sides.
        const Test_Image whole = make_image({-9, 47, 0.0f}, 70, 60, rgb32, random, true);
        make_buffer(50, 40, rgb32, 5);
        // This mask serves both passes, as the second make_buffer below leaves it in place.
        make_mask(50, 40);
        write(writer, whole, whole.start);
        const Reference_Picture drawn_whole = buffer_->contents();

        // The same seed brings back the same starting bytes. They show through the holes of the
        // image, so with another seed the two pictures would differ even if the drawing were
        // right.
        make_buffer(50, 40, rgb32, 5);
        for (std::int32_t piece = 0; piece < 4; ++piece) {
            // The later pieces begin at image column 33 and row 21, which are device x 24 and y
            // 26. Neither 33 nor 21 is a multiple of 32, so a pattern counted from each piece's
            // own start would not join up.
            const std::int32_t i0 = piece % 2 == 0 ? 0 : 33, i1 = piece % 2 == 0 ? 33 : 70;
            const std::int32_t k0 = piece < 2 ? 0 : 21, k1 = piece < 2 ? 21 : 60;
            Test_Image part = whole;
            part.start = {whole.start.x + i0, whole.start.y - k0, 0.0f};
            part.end = {whole.start.x + i1 - 1, whole.start.y - k1 + 1, 0.0f};
            // A part keeps all the bytes and the full stride of the whole image and only starts
            // further in. For RGB32, piece 3 starts at byte 21 * (70 * 4 + 3) + 33 * 4 = 6075.
            part.first_row = static_cast<std::size_t>(k0 * whole.row_bytes + i0 * size);
            write(writer, part, part.start);
        }
        EXPECT_EQ(buffer_->contents(), drawn_whole);
        EXPECT_TRUE(buffer_->canaries_intact());
    }
}

TEST_F(Buffered, masked_writers_leave_pixels_under_set_bits) {
    struct Case {
        const char* what;
        bool all_set;
        std::vector<std::pair<std::int32_t, std::int32_t>> set; // (x, y)
    };
    // (7, 2) and (8, 2) are the last bit of one mask byte and the first bit of the next. The image
    // starts at x 3, so (18, 4) and (19, 4) are its pixels 15 and 16, on either side of a 16-pixel
    // boundary.
    const Case cases[] = {
            {"all clear", false, {}},
            {"all set", true, {}},
            {"one set bit", false, {{6, 3}}},
            {"bits across bytes and vectors", false, {{7, 2}, {8, 2}, {18, 4}, {19, 4}}}};
    for (const Image_Writer& writer : buffer_writers) {
        if (!is_masked(writer))
            continue;
        const Image_Writer& unmasked =
                image_writer({.rgb32 = is_rgb32(writer), .hatched = is_hatched(writer)});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ", " + c.what);
            std::mt19937 random(5);
            const Test_Image image =
                    make_image({3, 6, 0.0f}, 50, 6, is_rgb32(writer), random, false);
            // What the unmasked twin stores, on an unclipped rendition.
            make_buffer(64, 8, is_rgb32(writer));
            // make_mask leaves a clip region behind from the round before, and the unmasked writer
            // would clip through it.
            rendition_.clip_region.release();
            write(unmasked, image, image.start);
            const Reference_Picture unmasked_result = buffer_->contents();

            // The default seed gives the same background as the unmasked pass, so that the two
            // results can be compared whole.
            make_buffer(64, 8, is_rgb32(writer));
            make_mask(64, 8);
            fill_mask(c.all_set);
            for (auto [x, y] : c.set)
                set_mask_bit(x, y);
            const Reference_Picture before = buffer_->contents();
            write_and_compare(writer, image, image.start);
            const Reference_Picture after = buffer_->contents();
            if (c.all_set) {
                EXPECT_EQ(after, before);
            } else if (c.set.empty()) {
                EXPECT_EQ(after, unmasked_result);
            }
            const std::size_t size = is_rgb32(writer) ? 4 : 1;
            for (auto [x, y] : c.set) {
                const auto row = static_cast<std::size_t>(y);
                const std::size_t at = static_cast<std::size_t>(x) * size;
                EXPECT_TRUE(std::equal(after[row].begin() + static_cast<std::ptrdiff_t>(at),
                                       after[row].begin() + static_cast<std::ptrdiff_t>(at + size),
                                       before[row].begin() + static_cast<std::ptrdiff_t>(at)))
                        << "pixel (" << x << ", " << y << ") under a set bit";
            }
        }
    }
}

// Column 13 is byte 1 of the row, and in it the bit 0x04: the sixth from the high end.
TEST_F(Buffered, mask_columns_run_from_the_high_bit_of_each_byte) {
    for (const Writer_Traits traits : {Writer_Traits{.rgb32 = true, .masked = true},
                                       Writer_Traits{.hatched = true, .masked = true}}) {
        const Image_Writer& writer = image_writer(traits);
        SCOPED_TRACE(writer.name);
        make_buffer(32, 4, is_rgb32(writer));
        make_mask(32, 4);
        // Sets the byte directly and not through set_mask_bit, since the order of bits within a
        // byte is what is being tested. The runs and the reference's copy then have to be brought
        // up to date by hand.
        seeded_->view.row_start(2).byte[1] = 0x04;
        seeded_->runs_from_bits();
        mask_[2][13] = true;
        std::mt19937 random(9);
        const Test_Image image = make_image({13, 2, 0.0f}, 3, 1, is_rgb32(writer), random, false);
        const Reference_Picture before = buffer_->contents();
        write_and_compare(writer, image, image.start);
        const Reference_Picture after = buffer_->contents();
        const std::size_t size = is_rgb32(writer) ? 4 : 1;
        EXPECT_EQ(after[2][13 * size], before[2][13 * size]);
        // Column 14 has a clear bit and must change. The check needs source and buffer to hold
        // different bytes there, which the fixed seeds settle; a new seed could make them equal by
        // chance.
        EXPECT_NE(after[2][14 * size], before[2][14 * size]);
    }
}

// The far outside case puts the corners next to the limits of 32 bits: end.x is INT32_MAX - 8 + 8
// - 1 = INT32_MAX - 1 and end.y is INT32_MIN + 1. The corners themselves still fit, but sums made
// from them have almost no room.
TEST_F(Buffered, rectangles_over_the_edges_store_only_what_the_buffer_and_mask_hold) {
    struct Case {
        const char* what;
        VX_DCI_Point start;
        std::int32_t width, rows;
    };
    // A 30 x 20 buffer; the mask is 26 x 24, narrower and taller than the buffer.
    const Case cases[] = {
            {"inside", {3, 15, 0}, 10, 8},
            {"over the left edge", {-5, 10, 0}, 12, 4},
            {"over the right edge", {25, 10, 0}, 12, 4},
            {"over the top", {4, 25, 0}, 6, 9},
            {"over the bottom", {4, 3, 0}, 6, 9},
            {"over every edge", {-7, 30, 0}, 50, 40},
            {"wholly left", {-20, 10, 0}, 12, 4},
            {"wholly right", {30, 10, 0}, 12, 4},
            {"wholly above", {4, 40, 0}, 6, 9},
            {"wholly below", {4, -1, 0}, 6, 9},
            {"start.y below end.y", {4, 3, 0}, 6, -1},
            {"end.x left of start.x", {4, 3, 0}, -2, 3},
            {"far outside", {INT32_MAX - 8, INT32_MIN + 8, 0}, 8, 8},
    };
    for (const Image_Writer& writer : buffer_writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ", " + c.what);
            make_buffer(30, 20, is_rgb32(writer));
            make_mask(26, 24);
            // Only some of the rectangles reach this bit. The inside case does, as it covers x 3
            // to 12 and y 15 down to 8.
            set_mask_bit(5, 12);
            // An unmasked writer runs without a clip region for widths such as 12 and 6. For 10
            // and 50 it keeps the region and has to clip through the mask just as its masked twin
            // does.
            if (!is_masked(writer) && c.width % 3 == 0)
                rendition_.clip_region.release();
            std::mt19937 random(13);
            const Test_Image image = make_image(c.start, c.width, c.rows, is_rgb32(writer), random,
                                                true, 1, c.width % 2 == 0);
            write_and_compare(writer, image, image.start);
        }
    }
}

// The first part calls the two handlers and not a listed writer, so the choice they make from the
// rendition and the renderer's state is itself under test.
TEST_F(Buffered, handlers_route_by_draw_mode_mask_and_buffer_format) {
    struct Case {
        const char* what;
        bool clipped, cache, hatched;
        bool masked; // expected: the mask applies
    };
    const Case cases[] = {{"clipped, masking on", true, true, false, true},
                          {"clipped, masking on, hatched", true, true, true, true},
                          {"unclipped, masking on", false, true, true, false},
                          {"clipped, masking off", true, false, false, false}};
    for (bool rgb32 : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rgb32 ? "rgb32, " : "index8, ") + c.what);
            make_buffer(16, 8, rgb32);
            make_mask(16, 8);
            // With all bits set a masked draw stores nothing, while a draw that ignores the mask
            // stores its opaque pixels, so the two routes cannot be mistaken for each other.
            fill_mask(true);
            if (!c.clipped)
                rendition_.clip_region.release();
            if (!c.cache)
                state_of(*renderer_).mask_cache.release();
            rendition_.draw_mode = c.hatched ? 2 : VX_Rendition::plain_draw_mode;
            std::mt19937 random(17);
            const Test_Image image = make_image({1, 6, 0.0f}, 12, 5, rgb32, random, true);
            Reference_Picture expected = buffer_->contents();
            reference_buffered_write(expected, image.reference(), rgb32, c.hatched, image.start,
                                     state_of(*renderer_).magic_color_index,
                                     state_of(*renderer_).inverse_index,
                                     c.masked ? &mask_ : nullptr);
            if (rgb32)
                Image_Filter_Renderer::draw_rgb32_buffered(
                        renderer_.get(), &rendition_, &image.start, &image.end, image.row_bytes,
                        reinterpret_cast<const VX_RGB32*>(image.pixels()), 4, nullptr);
            else
                Image_Filter_Renderer::draw_index8_buffered(renderer_.get(), &rendition_,
                                                            &image.start, &image.end,
                                                            image.row_bytes, image.pixels());
            EXPECT_EQ(buffer_->contents(), expected);
        }
    }
    // A buffer of the other pixel size is left alone, and so is a missing one.
    std::mt19937 random(19);
    for (const Image_Writer& writer : buffer_writers) {
        SCOPED_TRACE(writer.name);
        make_buffer(16, 8, !is_rgb32(writer));
        make_mask(16, 8);
        const Reference_Picture before = buffer_->contents();
        write(writer, make_image({0, 7, 0.0f}, 16, 8, is_rgb32(writer), random, false),
              {0, 7, 0.0f});
        EXPECT_EQ(buffer_->contents(), before);
        EXPECT_TRUE(buffer_->canaries_intact());
        // The checks on buffer_ come before this, since the handle may hold the last reference.
        // The write that follows has no expectation of its own; it only has to return.
        state_of(*renderer_).color_buffer.release();
        write(writer, make_image({0, 7, 0.0f}, 16, 8, is_rgb32(writer), random, false),
              {0, 7, 0.0f});
    }
}

// Random buffers, masks, rectangles (often over an edge), strides, origins and magic indices.
TEST_F(Buffered, writers_match_the_per_pixel_reference_on_random_cases) {
    for_each_random_case(400, [&](Random_Case& c) {
        // The range 0 to 7 needs buffer_writers to hold at least eight entries.
        const Image_Writer& writer = buffer_writers[static_cast<std::size_t>(c.pick(0, 7))];
        const std::int32_t width = c.pick(1, 90), height = c.pick(1, 40);
        make_buffer(width, height, is_rgb32(writer), c.seed());
        const std::int32_t mask_width = c.one_in(4) ? c.pick(1, 100) : width;
        const std::int32_t mask_height = c.one_in(4) ? c.pick(1, 50) : height;
        make_mask(mask_width, mask_height);
        const std::int32_t density = c.pick(0, 4); // 0 all clear .. 4 all set
        for (std::int32_t y = 0; y < mask_height; ++y) {
            bool set = c.pick(0, 1) == 1;
            for (std::int32_t x = 0, left = 0; x < mask_width; ++x, --left) {
                if (left <= 0) {
                    // A run is suppressed when a number from 0 to 3 is below density, so 1
                    // suppresses about a quarter of the runs, and 0 and 4 give the two extremes.
                    set = c.pick(0, 3) < density;
                    left = c.pick(1, 40);
                }
                if (set)
                    set_mask_bit(x, y);
            }
        }
        // 300 and -1 do not fit in a byte. Cut to one they become 44 and 255, so the image
        // rewritten below has pixels that agree with the index only in the low byte, and the
        // writer must treat them as the reference does.
        const std::int32_t magic_choices[] = {245, 0, 255, 300, -1, c.pick(0, 255)};
        state_of(*renderer_).magic_color_index = magic_choices[c.pick(0, 5)];
        // Rows run down in y, so a start above the top of the buffer can still reach into it.
        const VX_DCI_Point start{c.pick(-30, width + 5), c.pick(-5, height + 30), 0.0f};
        // Sizes of 0 and -1 are drawn too and give empty rectangles.
        const std::int32_t image_width = c.pick(-1, 100), rows = c.pick(-1, 45);
        Test_Image image = make_image(start, image_width, rows, is_rgb32(writer), c.random(),
                                      c.pick(0, 2) > 0, c.pick(0, 5), c.one_in(4));
        // make_image marks holes with 245. Under another index those bytes would be ordinary
        // pixels, so they are changed to the low byte of the index in force.
        if (!is_rgb32(writer) && state_of(*renderer_).magic_color_index != magic) {
            for (std::uint8_t& b : image.bytes)
                if (b == magic)
                    b = static_cast<std::uint8_t>(state_of(*renderer_).magic_color_index);
        }
        if (c.one_in(3))
            rendition_.clip_region.release();
        // Now and then the mask carries no open columns, as a mask view may not: the masked
        // walk then reads every bit of the rows it covers.
        const bool without_extents = c.one_in(4);
        if (without_extents)
            Mask_Cache_Test_Access::forget_extents(*state_of(*renderer_).mask_cache);
        // Some cases pass an origin unrelated to start, so a writer that mixed up the two would
        // part from the reference.
        const VX_DCI_Point origin =
                c.one_in(2) ? start : VX_DCI_Point{c.pick(-100, 100), c.pick(-100, 100), 0.0f};
        SCOPED_TRACE(std::string(writer.name) + (without_extents ? ", mask without extents" : "") +
                     ", buffer " + std::to_string(width) + " x " + std::to_string(height) +
                     ", mask " + std::to_string(mask_width) + " x " + std::to_string(mask_height) +
                     ", start (" + std::to_string(start.x) + ", " + std::to_string(start.y) +
                     "), " + std::to_string(image_width) + " x " + std::to_string(rows) +
                     ", row bytes " + std::to_string(image.row_bytes) + ", origin (" +
                     std::to_string(origin.x) + ", " + std::to_string(origin.y) + ")");
        write_and_compare(writer, image, origin);
    });
}

} // namespace

namespace {

// Without a colour buffer a writer returns before it asks for a mask, so a clipped image
// builds nothing in the cache.
// Every row of every writer goes through the one table entry its paint and clip name, and the
// result is still the reference's, so that no writer falls back to another loop unseen. An
// unmasked writer whose clip region has its mask at hand runs its masked twin's entry, and a
// masked writer without a clip region its unmasked twin's.
TEST_F(Buffered, each_writer_runs_its_own_table_entry_on_every_row) {
    // The image spans y 6 down to 2 in a buffer 8 rows high, so no row is clipped away and the
    // count must be exactly this.
    constexpr std::int32_t rows = 5;
    for (const bool clip_at_hand : {false, true}) {
        for (const Image_Writer& writer : buffer_writers) {
            SCOPED_TRACE(std::string(writer.name) + (clip_at_hand ? ", mask at hand" : ""));
            make_buffer(80, 8, is_rgb32(writer));
            make_mask(80, 8);
            // Steps of 3 with y = x % 8 visit the rows in the order 0, 3, 6, 1, 4, 7, 2, 5 and
            // then start over, so each mask row has both set and clear bits.
            for (std::int32_t x = 0; x < 80; x += 3)
                set_mask_bit(x, x % 8);
            if (!clip_at_hand)
                rendition_.clip_region.release();
            const Test_Image image =
                    make_image({2, 6, 0.0f}, 75, rows, is_rgb32(writer), random_, true);
            // Without a clip region the masked writers store unclipped too.
            const bool masked = clip_at_hand;
            const std::string entry = std::string(is_rgb32(writer) ? "rgb32" : "index8") +
                                      ".store" + (masked ? "_masked" : "") +
                                      (is_hatched(writer) ? "_hatched" : "");
            // Has to exist before the write in order to see its rows, and is made anew for each
            // writer so that counts do not add up across them.
            Recording_Row_Loops recording;
            write_and_compare(writer, image, image.start);
            // Comparing the whole map also fails when another entry ran beside the right one. A
            // masked, hatched RGB32 store is called rgb32.store_masked_hatched.
            const std::map<std::string, int> expected = {{entry, rows}};
            EXPECT_EQ(recording.ran(), expected);
        }
    }
}

// Starts without a colour buffer and with an empty cache instead of a seeded one, so a mask that
// was asked for would show up as a new key.
TEST_F(Buffered, a_missing_colour_buffer_asks_for_no_mask) {
    rendition_.clip_region = contour_set({{{1, 1, 0}, {9, 1, 0}, {9, 9, 0}}});
    state_of(*renderer_).mask_cache = Mask_Cache::create();
    state_of(*renderer_).window_width = 16;
    state_of(*renderer_).window_height = 16;
    std::mt19937 random(23);
    for (const Image_Writer& writer : buffer_writers) {
        if (is_masked(writer))
            continue;
        SCOPED_TRACE(writer.name);
        write(writer, make_image({0, 7, 0.0f}, 8, 8, is_rgb32(writer), random, false),
              {0, 7, 0.0f});
        EXPECT_TRUE(listed_keys(*state_of(*renderer_).mask_cache).empty());
    }
    // The same image with a buffer does ask, and the region's mask is built.
    make_buffer(16, 16, true);
    write(image_writer({.rgb32 = true}), make_image({0, 7, 0.0f}, 8, 8, true, random, false),
          {0, 7, 0.0f});
    // Shows that the list stayed empty above because the buffer was absent, and not because this
    // setup never builds a mask.
    EXPECT_EQ(listed_keys(*state_of(*renderer_).mask_cache).size(), 1u);
}

} // namespace
