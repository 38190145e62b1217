/*
 * Checks how opaque pixel runs travel from an image renderer to the renderer behind it. Test
 * images are drawn as text or filled with random bytes, then handed to a run writer or a draw
 * handler, and the calls that reach downstream_ are compared with those worked out by
 * reference_forwarded_runs. Two pieces of state tie the tests together: downstream_.calls grows
 * until it is cleared, so a test empties it before counting again, and the renderer's magic index
 * and inverse table feed both the code under test and the reference, so they must be set before
 * either runs.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <utility>
#include <vector>

#include "host/contract/vx_actions.h"
#include "host/contract/vx_option.h"
#include "host/contract/vx_rendition.h"

#include "tests/support/image_writers.h"
#include "tests/support/pixel_fixture.h"
#include "tests/support/random_cases.h"
#include "tests/support/recording_row_loops.h"
#include "tests/support/reference_writers.h"
#include "tests/support/renderer_state.h"
#include "tests/support/test_image.h"

namespace {

// Tests that never set magic_color_index rely on the renderer starting out with this same value;
// otherwise the '.' pixels of an indexed text image would count as opaque.
constexpr std::uint8_t magic = 245;
// The colour bytes are nonzero on purpose: a writer that compared the whole 32-bit pixel with
// zero, instead of its alpha, would take this pixel for an opaque one and fail.
constexpr VX_RGB32 hidden_rgb32 = {0x12, 0x34, 0x56, 0}; // colour bytes set, alpha 0

bool is_rgb32(const Image_Writer& writer) {
    return writer.traits.rgb32;
}

bool is_hatched(const Image_Writer& writer) {
    return writer.traits.hatched;
}

// Rows drawn as text: '.' a transparent pixel ("Magic Color" 245, or alpha 0 with colour
// bytes set), '#' an opaque one (alpha 1 in 32-bit images), each of its own value.
Test_Image text_image(const std::vector<std::string>& rows, bool rgb32, VX_DCI_Point start) {
    // The first row sets the width for the whole image, so the strings must all have the same
    // length. An empty list gives width 0, which puts end.x one left of start.x.
    const auto width = static_cast<std::int32_t>(rows.empty() ? 0 : rows[0].size());
    const std::int32_t size = rgb32 ? 4 : 1;
    // Rows run downwards in device space, so end.y lies below start.y: three rows from y = 7 end
    // at y = 5. The 3 extra bytes a row make the stride differ from the pixel width, which exposes
    // code that mixes the two up.
    Test_Image image{start,
                     {start.x + width - 1, start.y - static_cast<std::int32_t>(rows.size()) + 1, 0},
                     width * size + 3,
                     {}};
    // Padding keeps the value 0xEE, which is neither the magic index nor a zero alpha, so a writer
    // that reads past the row's last pixel finds opaque pixels there and reports a run that is too
    // long.
    image.bytes.assign(static_cast<std::size_t>(image.row_bytes) * rows.size(), 0xEE);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        for (std::size_t i = 0; i < rows[k].size(); ++i) {
            std::uint8_t* pixel = &image.bytes[k * static_cast<std::size_t>(image.row_bytes) +
                                               i * static_cast<std::size_t>(size)];
            // The value wraps at 256, so a long row passes through 245: in row 0 that happens at i
            // = 235. Stepping on to 246 keeps an opaque indexed pixel from turning transparent.
            auto value = static_cast<std::uint8_t>(10 + k * 40 + i);
            if (value == magic)
                ++value;
            const bool opaque = rows[k][i] == '#';
            if (!rgb32) {
                *pixel = opaque ? value : magic;
            } else {
                // The second byte is the complement of the first and alpha is 1, the smallest
                // opaque value, so swapped channels or a threshold on alpha would show up in the
                // compared pixels.
                const VX_RGB32 colour =
                        opaque ? VX_RGB32{value, static_cast<std::uint8_t>(~value), 0x77, 1}
                               : hidden_rgb32;
                std::memcpy(pixel, &colour, 4);
            }
        }
    }
    return image;
}

// Compares recorded calls with expected ones in order. The rendition is checked against the
// pointer passed in, not against the expected call. A failing ASSERT leaves only this function, so
// the calling test goes on with its next case.
void expect_calls(const std::vector<Recorded_Call>& actual,
                  const std::vector<Recorded_Call>& expected,
                  const VX_Rendition* rendition) {
    // Must stop here on a mismatch, since the loop below indexes both lists with the same counter.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t c = 0; c < actual.size(); ++c) {
        SCOPED_TRACE("call " + std::to_string(c));
        const Recorded_Call& a = actual[c];
        const Recorded_Call& e = expected[c];
        EXPECT_EQ(a.action, e.action);
        EXPECT_EQ(a.rendition, rendition);
        EXPECT_EQ(a.start.x, e.start.x);
        EXPECT_EQ(a.start.y, e.start.y);
        EXPECT_EQ(a.end.x, e.end.x);
        EXPECT_EQ(a.end.y, e.end.y);
        EXPECT_EQ(a.row_bytes, e.row_bytes);
        EXPECT_EQ(a.pixels, e.pixels);
        // Only action 97 carries a channel count and a packing, so these fields are left unchecked
        // for other actions. The pointer is asserted apart from the packing's value.
        if (e.action == 97) {
            EXPECT_EQ(a.channel_count, VX_Run_Channel_Count);
            ASSERT_NE(a.packing_address, nullptr);
            EXPECT_EQ(a.packing, VX_Run_Packing);
        }
    }
}

// Fixture for the run writers, with an inverse table that makes hatched pixels recognisable and
// helpers that send one image through a writer and through the reference.
class Forwarding : public Pixel_Test {
protected:
    Forwarding() {
        // A table that differs from the identity at every index, so each inverted pixel shows.
        for (std::int32_t k = 0; k < 256; ++k)
            state_of(*renderer_).inverse_index[k] = static_cast<std::uint8_t>(255 - k);
        state_of(*renderer_).inverse_ready = true;
    }

    void forward(const Image_Writer& writer, const Test_Image& image) {
        writer.write(*renderer_, {&rendition_, image.start, image.end, image.row_bytes,
                                  image.pixels(), image.start});
    }

    // Reads the magic index and the inverse table from the renderer at the time of the call, so a
    // test that changes them must do so before forwarding and leave them alone until the
    // comparison is done.
    std::vector<Recorded_Call> reference(const Image_Writer& writer,
                                         const Test_Image& image) const {
        return reference_forwarded_runs(image.reference(), is_rgb32(writer), is_hatched(writer),
                                        state_of(*renderer_).magic_color_index,
                                        state_of(*renderer_).inverse_index);
    }

    VX_Rendition rendition_;
};

// Checks run corners against hand-written columns first and the reference second, so that an error
// shared by the reference and the writers would still be caught.
TEST_F(Forwarding, forwards_each_run_of_opaque_pixels_with_its_points_and_row_bytes) {
    struct Run {
        std::int32_t first, last;
    };
    // Columns in a run are inclusive and count from the row's left edge. An empty inner list
    // stands for a row that must produce no call at all.
    struct Case {
        std::vector<std::string> rows;
        std::vector<std::vector<Run>> runs; // per row
    };
    const Case cases[] = {
            {{"......"}, {{}}},
            {{"######"}, {{{0, 5}}}},
            {{"#"}, {{{0, 0}}}},
            {{"."}, {{}}},
            {{".#.#.#"}, {{{1, 1}, {3, 3}, {5, 5}}}},
            {{"#....#"}, {{{0, 0}, {5, 5}}}},
            {{"##..###.", "........", "#######."}, {{{0, 1}, {4, 6}}, {}, {{0, 6}}}},
    };
    // A negative x and a nonzero y show whether runs are placed relative to the image's start: in
    // the last case, columns 4 to 6 of row 0 become x = 1 to 3, and row 2 lands on y = 5.
    const VX_DCI_Point start{-3, 7, 0.0f};
    for (const Image_Writer& writer : run_writers) {
        for (std::size_t n = 0; n < std::size(cases); ++n) {
            SCOPED_TRACE(std::string(writer.name) + ", case " + std::to_string(n));
            const Case& c = cases[n];
            const Test_Image image = text_image(c.rows, is_rgb32(writer), start);
            downstream_.calls.clear();
            forward(writer, image);
            // Walks through the recorded calls across all rows, which also fixes their order: top
            // row first, left to right within a row. The comparison after the loops then catches
            // surplus calls, including those for rows that should give none.
            std::size_t call = 0;
            for (std::size_t k = 0; k < c.runs.size(); ++k) {
                for (const Run& run : c.runs[k]) {
                    ASSERT_LT(call, downstream_.calls.size());
                    const Recorded_Call& got = downstream_.calls[call++];
                    const std::int32_t y = start.y - static_cast<std::int32_t>(k);
                    const std::int32_t n_pixels = run.last - run.first + 1;
                    EXPECT_EQ(got.start.x, start.x + run.first);
                    EXPECT_EQ(got.end.x, start.x + run.last);
                    EXPECT_EQ(got.start.y, y);
                    EXPECT_EQ(got.end.y, y);
                    // A hatched run is a single row of copied pixels and reports 0 row bytes; a
                    // plain one reports its own packed length, not the image's stride. Three
                    // opaque pixels give 12 in 32-bit images and 3 in indexed ones.
                    EXPECT_EQ(got.row_bytes, is_hatched(writer) ? 0
                                             : is_rgb32(writer) ? 4 * n_pixels
                                                                : n_pixels);
                    if (!is_hatched(writer)) {
                        // For the last case, row 2 starts 2 * 35 = 70 bytes in for a 32-bit image
                        // (8 pixels of 4 bytes plus 3 of padding) and 2 * 11 = 22 bytes in for an
                        // indexed one.
                        const std::size_t offset =
                                k * static_cast<std::size_t>(image.row_bytes) +
                                static_cast<std::size_t>(run.first * (is_rgb32(writer) ? 4 : 1));
                        EXPECT_EQ(got.pixels_address, image.pixels() + offset)
                                << "plain runs go straight from the caller's row";
                    }
                }
            }
            EXPECT_EQ(call, downstream_.calls.size());
            expect_calls(downstream_.calls, reference(writer, image), &rendition_);
        }
    }
}

// Every row's opacity comes from the table's opaque_bits, once per stretch of 2048 pixels, and
// every hatched run is copied by its copy_hatched, so that no writer finds or copies runs with
// a loop of its own. An indexed image whose magic index is no index is one run a row and needs
// no opacity at all.
TEST_F(Forwarding, each_writer_runs_its_table_entries) {
    // "##..###." then 2100 opaque, "..#"; then a transparent row; then one opaque pixel.
    std::vector<std::string> rows = {std::string(2111, '#'), std::string(2111, '.'),
                                     std::string(2111, '.')};
    // These dots leave the runs 0-1, 4-6, 8-2107 and 2110. Only the third one is longer than a
    // scratch row.
    for (const std::size_t dot : {2, 3, 7, 2108, 2109})
        rows[0][dot] = '.';
    rows[2][0] = '#';
    for (const Image_Writer& writer : run_writers) {
        for (const std::int32_t magic_index : {245, 300}) {
            // 32-bit opacity comes from alpha alone, so the magic index makes no difference there
            // and a second round would repeat the first.
            if (is_rgb32(writer) && magic_index != 245)
                continue;
            SCOPED_TRACE(std::string(writer.name) + ", magic " + std::to_string(magic_index));
            state_of(*renderer_).magic_color_index = magic_index;
            const Test_Image image = text_image(rows, is_rgb32(writer), {4, 9, 0.0f});
            const std::string format = is_rgb32(writer) ? "rgb32." : "index8.";
            // Holds an entry only for loops that must run. A plain indexed writer with magic 300
            // therefore expects an empty map, and any loop it did run would fail the comparison.
            std::map<std::string, int> expected;
            if (magic_index == 245)
                expected[format + "opaque_bits"] = 3 * 2;
            // The four runs of the first row, the long one cut in two at the scratch row's end,
            // and the last row's pixel; with no magic index each row whole, cut there too.
            if (is_hatched(writer))
                expected[format + "copy_hatched"] = magic_index == 245 ? 6 : 3 * 2;
            // Created anew for each case and before the writer runs, so the counts belong to this
            // one image.
            Recording_Row_Loops recording;
            downstream_.calls.clear();
            forward(writer, image);
            EXPECT_EQ(recording.ran(), expected);
            expect_calls(downstream_.calls, reference(writer, image), &rendition_);
        }
    }
}

TEST_F(Forwarding, forwards_nothing_for_images_without_rows_or_columns) {
    struct Case {
        VX_DCI_Point start, end;
    };
    // The first three have 0 rows, -5 rows and 0 columns. In the last, the true width and height
    // are far below zero, but in wrapping 32-bit arithmetic both would come out as 2 and look like
    // a real image, so the sizes need wider integers.
    const Case cases[] = {{{0, 4, 0}, {3, 5, 0}},
                          {{0, 4, 0}, {3, 10, 0}},
                          {{5, 4, 0}, {4, 0, 0}},
                          {{INT32_MAX, INT32_MIN, 0}, {INT32_MIN, INT32_MAX, 0}}};
    const std::uint8_t pixels[64] = {};
    for (const Image_Writer& writer : run_writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(writer.name);
            forward(writer, Test_Image{c.start, c.end, 4, {pixels, pixels + 64}});
        }
    }
    // One check at the end covers all writers and cases, because nothing clears the calls in
    // between.
    EXPECT_TRUE(downstream_.calls.empty());
}

TEST_F(Forwarding, hatched_runs_invert_the_pattern_pixels_only) {
    // 32-bit: colour bytes complemented, alpha kept; indexed: inverse_index of the pixel.
    Test_Image rgb32{{1, 0, 0}, {2, 0, 0}, 8, std::vector<std::uint8_t>(8)};
    // Both pixels are equal, so any difference between them in the result comes from the hatch.
    // Alpha 0x80 shows that it is carried over and not complemented or forced to 1.
    const VX_RGB32 source[2] = {{0x30, 0x20, 0x10, 0x80}, {0x30, 0x20, 0x10, 0x80}};
    std::memcpy(rgb32.bytes.data(), source, 8);
    forward(image_writer({.forwarded = true, .rgb32 = true, .hatched = true}), rgb32);
    // Device row 0 has pattern columns 0 and 31: x = 1 (column 0) is a hatch pixel, x = 2 not.
    ASSERT_EQ(downstream_.calls.size(), 1u);
    EXPECT_EQ(downstream_.calls[0].pixels,
              (std::vector<std::uint8_t>{0xCF, 0xDF, 0xEF, 0x80, 0x30, 0x20, 0x10, 0x80}));

    downstream_.calls.clear();
    // The magic pixel at x = 2 splits the row into runs at x = 1 and x = 3. The second must arrive
    // unchanged: a hatch phase that restarted with each run instead of following device x would
    // invert it too.
    const Test_Image index8{{1, 0, 0}, {3, 0, 0}, 3, {7, magic, 7}};
    forward(image_writer({.forwarded = true, .hatched = true}), index8);
    ASSERT_EQ(downstream_.calls.size(), 2u);
    EXPECT_EQ(downstream_.calls[0].pixels, std::vector<std::uint8_t>{255 - 7});
    EXPECT_EQ(downstream_.calls[1].pixels, std::vector<std::uint8_t>{7});
}

TEST_F(Forwarding, hatch_falls_one_column_right_of_the_pattern_column) {
    struct Case {
        std::int32_t y, first, second; // x mod 32 of the hatch pixels
    };
    // The rows repeat every 32, also below zero: y = -27 lies on pattern row 5, like y = 5. That
    // row's columns 5 and 26 become x mod 32 = 6 and 27.
    const Case cases[] = {{0, 0, 1},  {5, 6, 27},   {-1, 0, 1},
                          {32, 0, 1}, {-27, 6, 27}, {16, 16, 17}};
    for (bool rgb32 : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rgb32 ? "rgb32" : "index8") + ", y " + std::to_string(c.y));
            const Test_Image image =
                    text_image({std::string(140, '#')}, rgb32, VX_DCI_Point{-70, c.y, 0.0f});
            downstream_.calls.clear();
            forward(image_writer({.forwarded = true, .rgb32 = rgb32, .hatched = true}), image);
            ASSERT_EQ(downstream_.calls.size(), 1u);
            const std::vector<std::uint8_t>& got = downstream_.calls[0].pixels;
            const std::size_t size = rgb32 ? 4 : 1;
            for (std::int32_t x = -70; x < 70; ++x) {
                const std::size_t at = static_cast<std::size_t>(x + 70) * size;
                // The first byte of a pixel is enough, since inversion changes it in both formats:
                // 255 - k differs from k, and so does a complement.
                const bool inverted = got[at] != image.bytes[at];
                // Masking with 31 gives the remainder in 0..31 for negative x as well, where %
                // would give a negative one: x = -70 yields 26.
                EXPECT_EQ(inverted, (x & 31) == c.first || (x & 31) == c.second) << "x " << x;
            }
        }
    }
}

TEST_F(Forwarding, hatched_rows_wider_than_the_scratch_row_arrive_whole) {
    // All opaque, and with transparent pixels on both sides of the scratch row's end.
    std::string holes(5000, '#');
    // The holes at 2046 and 2048 leave pixel 2047 as a run of its own, the last one before the
    // 2048 boundary; 4095 and 4999 make holes at the end of the second stretch and of the row.
    for (std::size_t i : {7u, 2046u, 2048u, 4095u, 4999u})
        holes[i] = '.';
    for (const Image_Writer& writer : run_writers) {
        if (!is_hatched(writer))
            continue;
        for (const std::string& row : {std::string(5000, '#'), holes}) {
            SCOPED_TRACE(writer.name);
            const Test_Image image = text_image({row, row}, is_rgb32(writer), {-1234, 3, 0.0f});
            downstream_.calls.clear();
            forward(writer, image);
            expect_calls(downstream_.calls, reference(writer, image), &rendition_);
        }
    }
    const Test_Image image = text_image({std::string(5000, '#')}, false, {0, 0, 0.0f});
    downstream_.calls.clear();
    forward(image_writer({.forwarded = true, .hatched = true}), image);
    // 5000 pixels split into 0-2047, 2048-4095 and 4096-4999, so neighbouring pieces neither
    // overlap nor leave a gap.
    ASSERT_EQ(downstream_.calls.size(), 3u);
    EXPECT_EQ(downstream_.calls[0].end.x, 2047);
    EXPECT_EQ(downstream_.calls[1].start.x, 2048);
    EXPECT_EQ(downstream_.calls[2].end.x, 4999);
}

TEST_F(Forwarding, reaches_rows_beyond_a_32_bit_offset_in_either_direction) {
    // Three rows a gigabyte apart: row 2 lies 2^31 bytes from row 0. Only touched pages are
    // backed, so the reservation costs a few pages.
    constexpr std::size_t gigabyte = std::size_t{1} << 30;
    // The extra 4096 bytes hold the third row, which begins exactly at 2 GiB.
    constexpr std::size_t span = 2 * gigabyte + 4096;
    void* memory = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        GTEST_SKIP() << "no room for a 2 GiB reservation";
    auto* base = static_cast<std::uint8_t*>(memory);
    // Stores 1 to 8, 9 to 16 and 17 to 24. None is 0 or 245, so both pixels of a row are opaque in
    // either format and every row makes exactly one run.
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t b = 0; b < 8; ++b)
            base[k * gigabyte + b] = static_cast<std::uint8_t>(1 + k * 8 + b);
    const VX_DCI_Point start{0, 2, 0.0f};
    const VX_DCI_Point end{1, 0, 0.0f};
    // The stride itself fits in 32 bits, but twice the stride is 2^31 and does not, so an offset
    // computed in 32 bits would go wrong at row 2.
    const std::int32_t up = static_cast<std::int32_t>(gigabyte);
    renderer_->forward_rgb32_runs(&rendition_, start, end, up,
                                  reinterpret_cast<const VX_RGB32*>(base));
    // With a negative stride the pointer names the row that lies highest in memory, and later rows
    // go down from it, hence the (2 - k) in the check below.
    renderer_->forward_index8_runs(&rendition_, start, end, -up, base + 2 * gigabyte);
    ASSERT_EQ(downstream_.calls.size(), 6u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(downstream_.calls[k].pixels_address, base + k * gigabyte);
        EXPECT_EQ(downstream_.calls[k].pixels[0], 1 + k * 8);
        EXPECT_EQ(downstream_.calls[3 + k].pixels_address, base + (2 - k) * gigabyte);
    }
    munmap(memory, span);
}

// An option that is absent counts as on, and hatched images are split into runs whatever the
// switch says. Only a present, false option together with the plain draw mode hands over the image
// in one call.
TEST_F(Forwarding, the_switch_lets_plain_indexed_images_through_whole_only_when_false) {
    struct Case {
        const char* what;
        bool present, on, hatched, whole;
    };
    const Case cases[] = {
            {"absent, plain", false, false, false, false},
            {"true, plain", true, true, false, false},
            {"false, plain", true, false, false, true},
            {"absent, hatched", false, false, true, false},
            {"false, hatched", true, false, true, false},
            {"true, hatched", true, true, true, false},
    };
    const Test_Image image = text_image({"#.##", "..#."}, false, {10, 20, 0.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A renderer of its own, since an option once added stays in the table.
        Image_Filter_Renderer renderer(&downstream_);
        if (c.present)
            renderer.option_table.add(VX_Option("ORVA Magic color", VX_Option_Enum::local, c.on));
        rendition_.draw_mode = c.hatched ? 3 : VX_Rendition::plain_draw_mode;
        downstream_.calls.clear();
        Image_Filter_Renderer::draw_index8_forwarded(&renderer, &rendition_, &image.start,
                                                     &image.end, image.row_bytes, image.pixels());
        if (c.whole) {
            ASSERT_EQ(downstream_.calls.size(), 1u);
            const Recorded_Call& call = downstream_.calls[0];
            EXPECT_EQ(call.rendition, &rendition_);
            EXPECT_EQ(call.start.x, image.start.x);
            EXPECT_EQ(call.start.y, image.start.y);
            EXPECT_EQ(call.end.x, image.end.x);
            EXPECT_EQ(call.end.y, image.end.y);
            EXPECT_EQ(call.row_bytes, image.row_bytes);
            // The same address and stride show that the image goes on uncopied, with its
            // transparent pixels still in it.
            EXPECT_EQ(call.pixels_address, image.pixels());
        } else {
            // Takes the magic index and inverse table from the local renderer, which has its own
            // state: the table filled in by the fixture's constructor belongs to renderer_.
            expect_calls(downstream_.calls,
                         reference_forwarded_runs(image.reference(), false, c.hatched,
                                                  state_of(renderer).magic_color_index,
                                                  state_of(renderer).inverse_index),
                         &rendition_);
        }
    }
    // Read afresh on every call: turning the switch off takes effect at the next image.
    renderer_->option_table.add(VX_Option("ORVA Magic color", VX_Option_Enum::local, true));
    rendition_.draw_mode = VX_Rendition::plain_draw_mode;
    downstream_.calls.clear();
    Image_Filter_Renderer::draw_index8_forwarded(renderer_.get(), &rendition_, &image.start,
                                                 &image.end, image.row_bytes, image.pixels());
    // Row "#.##" gives two runs and "..#." one, against a single call for the whole image once the
    // switch is false.
    EXPECT_EQ(downstream_.calls.size(), 3u);
    // Adds a second option under the same name; the single call expected below shows that the
    // later value is the one that counts.
    renderer_->option_table.add(VX_Option("ORVA Magic color", VX_Option_Enum::local, false));
    downstream_.calls.clear();
    Image_Filter_Renderer::draw_index8_forwarded(renderer_.get(), &rendition_, &image.start,
                                                 &image.end, image.row_bytes, image.pixels());
    EXPECT_EQ(downstream_.calls.size(), 1u);
}

TEST_F(Forwarding, forwards_nothing_to_an_absent_downstream_action) {
    const Test_Image index8 = text_image({"##.#"}, false, {0, 0, 0.0f});
    const Test_Image rgb32 = text_image({"##.#"}, true, {0, 0, 0.0f});
    // An action can be missing in two ways, not present or present with a null function, and both
    // must end in silence, not in a call through a null pointer.
    for (bool by_null_function : {false, true}) {
        SCOPED_TRACE(by_null_function ? "null function" : "not present");
        Recording_Renderer absent(&owner_, settled_options());
        absent.remove_action(97, by_null_function);
        absent.remove_action(101, by_null_function);
        Image_Filter_Renderer renderer(&absent);
        // With the switch off, the plain mode in the loop tries the whole-image path and mode 3
        // the hatched runs. The direct call after the loop covers plain indexed runs, which the
        // switch would otherwise bypass.
        renderer.option_table.add(VX_Option("ORVA Magic color", VX_Option_Enum::local, false));
        for (std::int32_t mode : {3, VX_Rendition::plain_draw_mode}) {
            rendition_.draw_mode = mode;
            Image_Filter_Renderer::draw_index8_forwarded(&renderer, &rendition_, &index8.start,
                                                         &index8.end, index8.row_bytes,
                                                         index8.pixels());
            Image_Filter_Renderer::draw_rgb32_forwarded(
                    &renderer, &rendition_, &rgb32.start, &rgb32.end, rgb32.row_bytes,
                    reinterpret_cast<const VX_RGB32*>(rgb32.pixels()), 4, nullptr);
        }
        renderer.forward_index8_runs(&rendition_, index8.start, index8.end, index8.row_bytes,
                                     index8.pixels());
        EXPECT_TRUE(absent.calls.empty());
    }
}

// A random image: opaque and transparent runs of random length, random corners, padded or
// negative row bytes, sometimes rows wider than the scratch row, and magic colour indices in
// and outside 0..255.
TEST_F(Forwarding, handlers_match_the_per_pixel_reference_on_random_images) {
    for_each_random_case(400, [&](Random_Case& c) {
        const bool rgb32 = c.pick(0, 1) == 1;
        const bool hatched = c.pick(0, 1) == 1;
        // One image in ten is 2040 to 4200 pixels wide, around and beyond the 2048-pixel scratch
        // row; the others stay narrow, down to width 0, to keep the test quick.
        const std::int32_t width = c.pick(0, 9) == 0 ? c.pick(2040, 4200) : c.pick(0, 80);
        const std::int32_t rows = c.pick(-1, 4);
        const std::int32_t size = rgb32 ? 4 : 1;
        const std::int32_t stride = width * size + c.pick(0, 7);
        const bool upwards = c.pick(0, 3) == 0;
        const std::int32_t magic_choices[] = {245, 0, 255, 300, -1, c.pick(0, 255)};
        state_of(*renderer_).magic_color_index = magic_choices[c.pick(0, 5)];
        // For 300 this stores 44 and for -1 it stores 255, both of which must still be forwarded
        // as opaque, because no byte can equal an index outside 0..255.
        const std::int32_t transparent_index = state_of(*renderer_).magic_color_index &
                                               0xFF; // for magic outside 0..255: opaque anyway
        const VX_DCI_Point start{c.pick(-80, 80), c.pick(-40, 40), 0.0f};
        // Width 0 puts end.x one left of start.x, and 0 or -1 rows put end.y above start.y, so
        // empty images turn up among the random ones.
        const VX_DCI_Point end{start.x + width - 1, start.y - rows + 1, 0.0f};

        // At least one row is stored even for empty images, which keeps stored_rows - 1 from
        // wrapping below zero when the upwards pointer is formed.
        const std::size_t stored_rows = static_cast<std::size_t>(std::max(rows, 1));
        // The extra byte keeps the vector from being empty when the width and the padding are both
        // 0.
        std::vector<std::uint8_t> bytes(stored_rows * static_cast<std::size_t>(stride) + 1);
        for (std::uint8_t& b : bytes)
            b = c.byte();
        for (std::size_t k = 0; k < stored_rows; ++k) {
            std::int32_t i = 0;
            bool opaque = c.pick(0, 1) == 1;
            while (i < width) {
                const std::int32_t length = std::min(width - i, c.pick(1, 64));
                for (std::int32_t j = i; j < i + length; ++j) {
                    std::uint8_t* pixel = &bytes[k * static_cast<std::size_t>(stride) +
                                                 static_cast<std::size_t>(j * size)];
                    // Any alpha from 1 to 255 counts as opaque. In an indexed image an opaque
                    // pixel keeps its random byte, which may happen to be the magic index; this
                    // does no harm, as the reference judges the stored bytes and not the intended
                    // runs.
                    if (rgb32)
                        pixel[3] = opaque ? static_cast<std::uint8_t>(c.pick(1, 255)) : 0;
                    else if (!opaque)
                        *pixel = static_cast<std::uint8_t>(transparent_index);
                }
                i += length;
                opaque = !opaque;
            }
        }
        // Upwards: the caller hands the last stored row and a negative stride.
        const std::int32_t row_bytes = upwards ? -stride : stride;
        const std::uint8_t* pixels =
                upwards ? bytes.data() + (stored_rows - 1) * static_cast<std::size_t>(stride)
                        : bytes.data();

        // Draw mode 1 stands for hatched here, where the switch test uses 3, so both values are
        // covered.
        rendition_.draw_mode = hatched ? 1 : VX_Rendition::plain_draw_mode;
        downstream_.calls.clear();
        if (rgb32)
            Image_Filter_Renderer::draw_rgb32_forwarded(
                    renderer_.get(), &rendition_, &start, &end, row_bytes,
                    reinterpret_cast<const VX_RGB32*>(pixels), 4, nullptr);
        else
            Image_Filter_Renderer::draw_index8_forwarded(renderer_.get(), &rendition_, &start, &end,
                                                         row_bytes, pixels);
        SCOPED_TRACE(std::string(rgb32 ? "rgb32" : "index8") + (hatched ? " hatched" : "") +
                     ", width " + std::to_string(width) + ", rows " + std::to_string(rows) +
                     ", row bytes " + std::to_string(row_bytes) + ", magic " +
                     std::to_string(state_of(*renderer_).magic_color_index));
        expect_calls(downstream_.calls,
                     reference_forwarded_runs({start, end, row_bytes, pixels}, rgb32, hatched,
                                              state_of(*renderer_).magic_color_index,
                                              state_of(*renderer_).inverse_index),
                     &rendition_);
    });
}

} // namespace
