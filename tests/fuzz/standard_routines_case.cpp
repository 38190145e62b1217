/*
 * Decodes fuzz bytes into one call of a VL_Standard routine and compares what reaches a
 * Recording_Renderer with an answer worked out here by simpler means. The first byte selects the
 * image, DC image, 32-bit image or textured triangle case, as well as the colour system and
 * whether the owner has a palette. Each case function reads its parameters, calls its routine once
 * and then checks receiver.calls, so the receiver must start out empty. Expected positions are
 * held in 64-bit integers, which lets the checks reason about places beyond int32 without
 * overflowing.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "host/contract/vl_standard.h"
#include "host/contract/vx_image.h"
#include "host/contract/vx_rendition.h"

#include "host/standin/owner_options.h"
#include "tests/fuzz/fuzz_cases.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/scattered_image.h"

namespace {

namespace A = VX_Actions;

// Largest absolute device coordinate at which triangles_case still expects a triangle corner to be
// drawn, both ends included.
constexpr std::int32_t corner_limit = 32767;

// Floats a routine may be handed for a 2D or DC point: whole and half pixels near the origin,
// and the values where rounding to a device pixel must give up.
float point_coordinate(Fuzz_Bytes& in) {
    // One byte value in sixteen picks from the specials; the others read a second byte and give
    // -64 to 63.5 in steps of a half, so that ties are common.
    const std::uint8_t how = in.byte();
    // 2147483648 is the first float past int32 and 2147483520 the last one within it; -2147483904
    // is the first float below int32's minimum, which is itself a float.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              2147483648.0f,
                              -2147483904.0f,
                              2147483520.0f,
                              1e20f,
                              static_cast<float>(corner_limit) + 0.5f,
                              -static_cast<float>(corner_limit) - 0.5f};
    if (how < 16)
        return specials[how % std::size(specials)];
    return static_cast<float>(static_cast<std::int8_t>(in.byte())) / 2.0f;
}

// Where the stand-in puts a point on the device: nearest pixel, ties to even; nothing for
// values that round outside int32.
bool rounded(float value, std::int64_t& out) {
    // NaN has to be turned away here, because both range comparisons below would be false for it
    // and the conversion to an integer would then be undefined.
    if (!std::isfinite(value))
        return false;
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. A double holds both int32
    // limits exactly, so the comparison that follows is exact too.
    const double r = std::nearbyint(static_cast<double>(value));
    if (r < std::numeric_limits<std::int32_t>::min() ||
        r > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int64_t>(r);
    return true;
}

// Floats no device pixel answers to: a corner of one makes its triangle draw nothing.
float unplaceable_coordinate(std::uint8_t which) {
    // The two values half a pixel past corner_limit are ties that go to the even neighbour:
    // 32767.5 becomes 32768 and -32767.5 becomes -32768, each one beyond the limit.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            2147483648.0f,
                            static_cast<float>(corner_limit) + 0.5f,
                            -static_cast<float>(corner_limit) - 0.5f,
                            1e20f,
                            -1e20f};
    return values[which % std::size(values)];
}

std::int32_t device_coordinate(Fuzz_Bytes& in) {
    const std::uint8_t how = in.byte();
    // The values three pixels inside the int32 range let an image of up to four pixels end exactly
    // on the limit, while a longer one crosses it.
    const std::int32_t edges[] = {std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max(),
                                  std::numeric_limits<std::int32_t>::max() - 3,
                                  std::numeric_limits<std::int32_t>::min() + 3};
    if (how < 16)
        return edges[how % std::size(edges)];
    return static_cast<std::int8_t>(in.byte());
}

// Comparing the count first lets callers index receiver.calls afterwards without running past its
// end.
std::string check_calls(const std::vector<Recorded_Call>& calls, std::size_t expected) {
    if (calls.size() != expected)
        return std::to_string(calls.size()) + " calls, expected " + std::to_string(expected);
    return "";
}

// Actions 88 to 91: every row of a colour image, at the point rounded to a device pixel,
// rows going down from it; nothing for a mask image, an empty one or one that would reach
// past int32.
std::string
image_case(Fuzz_Bytes& in, Recording_Renderer& receiver, const VX_Rendition& rendition) {
    const std::int32_t action = A::Draw_2D_Image + in.int_in(0, 3);
    // This byte is used several times over: its remainder by 3 gives the format, bits 4 and 5 the
    // kind of image, bit 3 whether a missing image is a null pointer or an empty handle, and bits
    // 6 and 7 together a null position.
    const std::uint8_t how = in.byte();
    const VX_Image_Format formats[] = {VX_Image_Format_RGB32, VX_Image_Format_Index8,
                                       VX_Image_Format_Mask_1bit};
    const VX_Image_Format format = formats[how % 3];
    // Both ranges start at -1, so negative and zero sizes are handed over as well.
    const std::int32_t w = in.int_in(-1, 12);
    const std::int32_t h = in.int_in(-1, 8);
    Fill_Random random(in.take<std::uint32_t>());
    // Each row has room for four bytes a pixel and eight more, whatever the format; a width of 12
    // and a height of 8 give 56 * 8 = 448 bytes. Negative sizes are clamped before the conversion
    // to size_t, where they would become huge.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(w, 0) * 4 + 8) *
                                    static_cast<std::size_t>(std::max(h, 0)));
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random.next());
    VX_Shared_Image image;
    // A Scattered_Image is made only for sizes of zero or more and for colour formats; otherwise
    // the same bits fall through to an ordinary image. The value 0x20 leaves the handle empty.
    if ((how & 0x30) == 0x30 && w >= 0 && h >= 0 && format != VX_Image_Format_Mask_1bit)
        image = new Scattered_Image(w, h, format, bytes.data());
    else if ((how & 0x30) != 0x20)
        image = VX_Shared_Image(w, h, format, 0, bytes.data(), false);
    const bool no_position = (how & 0xC0) == 0xC0;
    const bool floats = action == A::Draw_2D_Image || action == A::Draw_DC_Image;
    // Both points are read whichever action was picked, so the bytes after them mean the same for
    // all four. Braced initialisers are evaluated left to right, which fixes x before y.
    const VX_Point float_point{point_coordinate(in), point_coordinate(in), 0.0f};
    const VX_DCI_Point int_point{device_coordinate(in), device_coordinate(in), 0.0f};
    const VX_Shared_Image* handed = (how & 0x30) == 0x20 && (how & 8) ? nullptr : &image;

    // The integer point serves the 2DI and DCI actions as it is; the float actions overwrite it
    // with their rounded point, and one that cannot be rounded leaves placed false.
    std::int64_t x = int_point.x, y = int_point.y;
    bool placed = !no_position;
    if (floats)
        placed = placed && rounded(float_point.x, x) && rounded(float_point.y, y);
    switch (action) {
    case A::Draw_2D_Image:
        VL_Standard_Draw_2D_Image(&receiver, &rendition, no_position ? nullptr : &float_point,
                                  handed);
        break;
    case A::Draw_DC_Image:
        VL_Standard_Draw_DC_Image(&receiver, &rendition, no_position ? nullptr : &float_point,
                                  handed);
        break;
    case A::Draw_2DI_Image:
        VL_Standard_Draw_2DI_Image(&receiver, &rendition, no_position ? nullptr : &int_point,
                                   handed);
        break;
    default:
        VL_Standard_Draw_DCI_Image(&receiver, &rendition, no_position ? nullptr : &int_point,
                                   handed);
        break;
    }

    const std::string what = " from image action " + std::to_string(action);
    const VX_Image_Data* data = handed != nullptr ? handed->get() : nullptr;
    // The far edges are worked out in 64 bits. With x at int32's maximum less 3, a width of 4 ends
    // on the maximum and is drawn, while a width of 5 must draw nothing.
    const bool drawable = placed && data != nullptr && data->rows != nullptr && data->width > 0 &&
                          data->height > 0 && data->format != VX_Image_Format_Mask_1bit &&
                          x + data->width - 1 <= std::numeric_limits<std::int32_t>::max() &&
                          y - (data->height - 1) >= std::numeric_limits<std::int32_t>::min();
    if (!drawable)
        return receiver.calls.empty() ? "" : "calls" + what + " that should draw nothing";
    // Row by row, whichever calls carry them.
    const std::int32_t size = data->format == VX_Image_Format_RGB32 ? 4 : 1;
    const std::int32_t action_expected =
            size == 4 ? A::Draw_DCI_RGB32_Image : A::Draw_DCI_Index8_Image;
    // next_row is the row the next call has to start at. For y = 5 and three rows, calls covering
    // 5 to 4 and then 3 to 3 leave it at 2, which is y - height; a gap, a repeat or a missing row
    // ends elsewhere.
    std::int64_t next_row = y;
    std::vector<std::uint8_t> got;
    for (const Recorded_Call& call : receiver.calls) {
        if (call.action != action_expected || call.rendition != &rendition || call.start.x != x ||
            call.end.x != x + data->width - 1 || call.start.y != next_row ||
            call.end.y > call.start.y)
            return "a call" + what + " of the wrong action or place";
        next_row = std::int64_t{call.end.y} - 1;
        got.insert(got.end(), call.pixels.begin(), call.pixels.end());
    }
    // The expected bytes are gathered through the row table, so rows lying anywhere in memory
    // compare the same, and padding after a row is left out.
    std::vector<std::uint8_t> expected;
    for (std::int32_t k = 0; k < data->height; ++k)
        expected.insert(expected.end(), data->rows[k], data->rows[k] + data->width * size);
    if (next_row != y - data->height || got != expected)
        return "the image's rows did not arrive whole and in order" + what;
    return "";
}

// Actions 96 and 100: the same image with its corners rounded to device pixels.
std::string dc_case(Fuzz_Bytes& in, Recording_Renderer& receiver, const VX_Rendition& rendition) {
    const bool rgb32 = (in.byte() & 1) != 0;
    const VX_Point start{point_coordinate(in), point_coordinate(in), 0.0f};
    // Offsets from -2 to 6 also produce rectangles whose end lies before their start; those too
    // are expected to be passed on as one call.
    const VX_Point end{start.x + static_cast<float>(in.int_in(-2, 6)),
                       start.y - static_cast<float>(in.int_in(-2, 6)), 0.0f};
    std::int64_t sx = 0, sy = 0, ex = 0, ey = 0;
    const bool placed = rounded(start.x, sx) && rounded(start.y, sy) && rounded(end.x, ex) &&
                        rounded(end.y, ey);
    constexpr std::int64_t side = 10;
    // The recording downstream reads every pixel of the rectangle: far floats that round a
    // long way apart would reach past what this case holds.
    if (placed && (ex - sx >= side || sy - ey >= side))
        return "";
    const std::int32_t size = rgb32 ? 4 : 1;
    // The bound above lets ex - sx and sy - ey reach 9 at most, so ten rows of ten pixels cover
    // the largest rectangle the receiver may read.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side * size));
    const std::int32_t row_bytes = static_cast<std::int32_t>(side) * size;
    const VX_Packing packing = VX_Run_Packing;
    if (rgb32)
        VL_Standard_Draw_DC_RGB32_Image(&receiver, &rendition, &start, &end, row_bytes,
                                        reinterpret_cast<const VX_RGB32*>(pixels.data()),
                                        VX_Run_Channel_Count, &packing);
    else
        VL_Standard_Draw_DC_Index8_Image(&receiver, &rendition, &start, &end, row_bytes,
                                         pixels.data());
    std::string failure = check_calls(receiver.calls, placed ? 1 : 0);
    if (!failure.empty() || !placed)
        return failure;
    // Comparing the pixel address as well as the corners shows that the caller's own buffer was
    // forwarded and not a copy.
    const Recorded_Call& call = receiver.calls[0];
    if (call.start.x != sx || call.start.y != sy || call.end.x != ex || call.end.y != ey ||
        call.row_bytes != row_bytes || call.pixels_address != pixels.data())
        return "a DC image passed on with other corners, row bytes or pixels";
    return "";
}

// The nearest palette index by squared distance, lowest index on a tie.
std::uint8_t nearest(const VX_Palette_Data& palette, VX_RGB32 c) {
    // Starting from the largest int64 makes the first entry always win, and the strict comparison
    // below keeps the earlier index on a tie: entries 3 and 7 with reds 8 and 12 are equally far
    // from a red of 10, so 3 is returned.
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    std::uint8_t index = 0;
    for (std::int32_t k = 0; k < VX_Palette_Data::entry_count; ++k) {
        const VX_RGB32 p = palette.entries[k].color;
        const std::int64_t dr = p.red - c.red, dg = p.green - c.green, db = p.blue - c.blue;
        const std::int64_t d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            index = static_cast<std::uint8_t>(k);
        }
    }
    return index;
}

// Action 97: in mapped colour with an owner palette, each row's opaque runs of at most 1024
// pixels as indexed one-row images; otherwise nothing.
std::string rgb32_case(Fuzz_Bytes& in,
                       Recording_Renderer& receiver,
                       const VX_Rendition& rendition,
                       const VX_Palette_Data* palette) {
    const std::uint8_t how = in.byte();
    // One value of how in four gives wide rows around and beyond the 1024-pixel run limit; a fully
    // opaque row of 2100 must arrive as runs of 1024, 1024 and 52. Their height is kept to 2 at
    // most.
    const std::int32_t w = (how & 3) == 3 ? in.int_in(1020, 2100) : in.int_in(-2, 40);
    const std::int32_t h = (how & 3) == 3 ? in.int_in(-1, 2) : in.int_in(-2, 6);
    const std::int32_t pad = in.int_in(0, 3);
    const bool upwards = (how & 4) != 0;
    Fill_Random random(in.take<std::uint32_t>());
    // density is the number of quarters of the pixels that become transparent: 0 leaves every
    // pixel opaque and 4 makes every pixel transparent, so that no run is expected at all.
    const std::uint32_t density = in.byte() % 5;
    const std::int32_t stride = (std::max(w, 0) + pad) * 4;
    // The extra element keeps the storage from being empty when both the width and the padding are
    // 0.
    std::vector<VX_RGB32> storage(
            static_cast<std::size_t>((std::max(w, 0) + pad) * std::max(h, 1)) + 1);
    for (VX_RGB32& p : storage) {
        const std::uint32_t r = random.next();
        // A few colours, so runs repeat them; alpha 0 as often as density says.
        p = {static_cast<std::uint8_t>(r & 0xC0), static_cast<std::uint8_t>((r >> 8) & 0xC0),
             static_cast<std::uint8_t>((r >> 16) & 0xC0),
             (r >> 24) % 4 < density ? std::uint8_t{0} : static_cast<std::uint8_t>(r >> 24 | 1)};
    }
    const auto* base = reinterpret_cast<const std::uint8_t*>(storage.data());
    // With a negative row step the first row is the last one in storage. For three rows of 40
    // bytes it starts at byte 80, and row k lies at 80 - 40 * k, so row 2 is at byte 0.
    const std::uint8_t* first = upwards && h > 1 ? base + (h - 1) * stride : base;
    const std::int32_t row_bytes = upwards ? -stride : stride;
    // A quarter of int32's range, so that the far corner fits too.
    const VX_DCI_Point start{device_coordinate(in) / 4, device_coordinate(in) / 4, 0.0f};
    const VX_DCI_Point end{start.x + w - 1, start.y - h + 1, 0.0f};
    VL_Standard_Draw_DCI_RGB32_Image(&receiver, &rendition, &start, &end, row_bytes,
                                     reinterpret_cast<const VX_RGB32*>(first), VX_Run_Channel_Count,
                                     nullptr);

    std::vector<Recorded_Call> expected;
    // The mode is read back from the receiver's own options. Without mapped colour or without a
    // palette the loop does not run, and zero calls are expected.
    const bool mapped = receiver.active_renderer_options()->color_system() == VX_Mapped_Color;
    for (std::int32_t k = 0; mapped && palette != nullptr && w > 0 && k < h; ++k) {
        const auto* row = reinterpret_cast<const VX_RGB32*>(first + k * row_bytes);
        // i advances inside the body, past one transparent pixel or past one whole run. A run
        // stopped by the 1024 limit is followed directly by another: 1100 opaque pixels give
        // columns 0 to 1023 and 1024 to 1099.
        for (std::int32_t i = 0; i < w;) {
            if (row[i].alpha == 0) {
                ++i;
                continue;
            }
            Recorded_Call run{};
            run.action = A::Draw_DCI_Index8_Image;
            run.start = {start.x + i, start.y - k, 0.0f};
            while (i < w && row[i].alpha != 0 && run.pixels.size() < 1024)
                run.pixels.push_back(nearest(*palette, row[i++]));
            // i already stands one past the run's last pixel here, hence the - 1.
            run.end = {start.x + i - 1, start.y - k, 0.0f};
            run.row_bytes = static_cast<std::int32_t>(run.pixels.size());
            expected.push_back(run);
        }
    }
    std::string failure = check_calls(receiver.calls, expected.size());
    for (std::size_t c = 0; failure.empty() && c < expected.size(); ++c) {
        const Recorded_Call& got = receiver.calls[c];
        const Recorded_Call& want = expected[c];
        if (got.action != want.action || got.start.x != want.start.x ||
            got.start.y != want.start.y || got.end.x != want.end.x || got.end.y != want.end.y ||
            got.row_bytes != want.row_bytes || got.pixels != want.pixels)
            failure = "indexed run " + std::to_string(c) + " differs";
    }
    return failure.empty() ? ""
                           : failure + " for a " + std::to_string(w) + " x " + std::to_string(h) +
                                     " 32-bit image";
}

// A triangle corner in device pixels. The coordinates mean something only while placed is true,
// since a failed rounding can leave one or both at 0.
struct Corner {
    std::int64_t x = 0, y = 0;
    bool placed = false;
};

// Twice the signed area of the device triangle a, b, c at doubled pixel centre (px, py).
std::int64_t side_of(const Corner& a, const Corner& b, std::int64_t px, std::int64_t py) {
    // Callers use only the sign: 0 means the point is on the line through a and b, and the other
    // signs are its two sides. Doubling keeps pixel centres whole: for a = (0, 0), b = (4, 0) and
    // pixel (0, 0), whose doubled centre is (1, 1), the result is 8. At the corner limit the
    // products pass int32, so 64 bits are needed.
    return 2 * (b.x - a.x) * (py - 2 * a.y) - 2 * (b.y - a.y) * (px - 2 * a.x);
}

// Actions 30 to 33: every pixel whose centre lies strictly inside a triangle is drawn, none
// outside one is, a centre on an edge may go either way; runs are single rows of at most 1024
// texels of the texture.
std::string triangles_case(Fuzz_Bytes& in, Recording_Renderer& receiver, VX_Rendition& rendition) {
    const std::int32_t action = A::Draw_2D_Textured_Polytriangle + in.int_in(0, 3);
    // This relies on the 2D and DC actions being numbered before the 2DI and DCI ones.
    const bool floats = action <= A::Draw_DC_Textured_Polytriangle;
    const std::uint8_t how = in.byte();
    // Counts that are negative or no multiple of three are included; the corners left over after
    // the last whole triangle are expected to draw nothing.
    const std::int32_t count = in.int_in(-1, 9);
    Fill_Random random(in.take<std::uint32_t>());
    const std::int32_t tw = in.int_in(1, 5), th = in.int_in(1, 5);
    std::vector<VX_RGB32> texels(static_cast<std::size_t>(tw * th));
    for (VX_RGB32& t : texels) {
        const std::uint32_t r = random.next();
        t = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
             static_cast<std::uint8_t>(r >> 16), static_cast<std::uint8_t>(r >> 24)};
    }
    // Low bits of 3 leave the rendition without a texture and 2 gives it an Index8 one; neither
    // may draw. The rendition is taken by non-const reference for this assignment.
    if ((how & 3) != 3)
        rendition.texture = VX_Shared_Image(
                tw, th, (how & 3) == 2 ? VX_Image_Format_Index8 : VX_Image_Format_RGB32, 0,
                texels.data(), false);
    std::vector<VX_Point> float_points(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<VX_DCI_Point> int_points(float_points.size());
    std::vector<VX_Parameter> coordinates(float_points.size());
    std::vector<Corner> corners(float_points.size());
    // Each triangle sits near one of a few places, so it stays small wherever it lies; far
    // places test the corner limit, and now and then a corner cannot be placed at all.
    const std::int32_t places[] = {0, 0, 0, corner_limit - 20, -corner_limit + 20, 40000};
    std::int32_t place_x = 0, place_y = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (i % 3 == 0) {
            place_x = places[in.byte() % std::size(places)];
            place_y = places[in.byte() % std::size(places)];
        }
        const std::uint8_t pick = in.byte();
        const auto near = [&](std::int32_t place) {
            return static_cast<float>(place) +
                   static_cast<float>(static_cast<std::int8_t>(in.byte())) / 4.0f;
        };
        // About one corner in 32 gets an x that cannot be placed, and then no byte is read for its
        // offset. Otherwise the offset runs from -32 to 31.75 in quarters, which includes exact
        // halves.
        float_points[i] = {pick < 8 ? unplaceable_coordinate(pick) : near(place_x), near(place_y),
                           0.0f};
        int_points[i] = {place_x + static_cast<std::int8_t>(in.byte()) / 4,
                         place_y + static_cast<std::int8_t>(in.byte()) / 4, 0.0f};
        // Texture coordinates run from -0.25 to 1.25, so they also fall outside the texture on
        // both sides.
        coordinates[i] = {static_cast<float>(in.int_in(-64, 320)) / 256.0f,
                          static_cast<float>(in.int_in(-64, 320)) / 256.0f, 0.0f};
        if (floats)
            corners[i].placed = rounded(float_points[i].x, corners[i].x) &&
                                rounded(float_points[i].y, corners[i].y);
        else
            corners[i] = {int_points[i].x, int_points[i].y, true};
        // The limit applies after rounding and to both kinds of point, so an integer corner can be
        // refused here as well.
        corners[i].placed = corners[i].placed && std::abs(corners[i].x) <= corner_limit &&
                            std::abs(corners[i].y) <= corner_limit;
    }
    const VX_Parameter* uv = (how & 4) != 0 ? nullptr : coordinates.data();
    const VX_Rendition* handed = (how & 0x18) == 0x18 ? nullptr : &rendition;
    switch (action) {
    case A::Draw_2D_Textured_Polytriangle:
        VL_Standard_Draw_2D_Textured_Polytriangle(&receiver, handed, count, float_points.data(),
                                                  nullptr, uv, 0, nullptr, nullptr);
        break;
    case A::Draw_DC_Textured_Polytriangle:
        VL_Standard_Draw_DC_Textured_Polytriangle(&receiver, handed, count, float_points.data(),
                                                  nullptr, uv, 0, nullptr, nullptr);
        break;
    case A::Draw_2DI_Textured_Polytriangle:
        VL_Standard_Draw_2DI_Textured_Polytriangle(&receiver, handed, count, int_points.data(),
                                                   nullptr, uv, 0, nullptr, nullptr);
        break;
    default:
        VL_Standard_Draw_DCI_Textured_Polytriangle(&receiver, handed, count, int_points.data(),
                                                   nullptr, uv, 0, nullptr, nullptr);
        break;
    }

    const std::string what = " from textured action " + std::to_string(action);
    // A missing rendition, missing coordinates, a missing or indexed texture, or fewer than three
    // corners each mean that no call may arrive.
    const bool drawable = handed != nullptr && uv != nullptr && rendition.texture &&
                          rendition.texture->format == VX_Image_Format_RGB32 && count >= 3;
    // Counts how often each pixel was drawn, because overlapping triangles may rightly draw one
    // several times.
    std::map<std::pair<std::int64_t, std::int64_t>, std::int32_t> drawn;
    // Texels are compared as whole 32-bit values, alpha included, so a blended or altered pixel is
    // noticed. Which texel belongs at a pixel is not checked.
    std::set<std::uint32_t> texel_values;
    for (const VX_RGB32& t : texels) {
        std::uint32_t v = 0;
        std::memcpy(&v, &t, 4);
        texel_values.insert(v);
    }
    for (const Recorded_Call& call : receiver.calls) {
        if (!drawable)
            return "calls" + what + " that should draw nothing";
        if (call.action != A::Draw_DCI_RGB32_Image || call.start.y != call.end.y ||
            call.width() < 1 || call.width() > 1024 || call.row_bytes != 4 * call.width() ||
            call.channel_count != VX_Run_Channel_Count || call.packing != VX_Run_Packing)
            return "a malformed run" + what;
        for (std::int32_t i = 0; i < call.width(); ++i) {
            std::uint32_t v = 0;
            std::memcpy(&v, &call.pixels[static_cast<std::size_t>(4 * i)], 4);
            if (texel_values.count(v) == 0)
                return "a pixel that is no texel of the texture" + what;
            ++drawn[{std::int64_t{call.start.x} + i, call.start.y}];
        }
    }
    // Per pixel: at least the triangles whose inside holds its centre, at most those that
    // hold it or have it on an edge.
    std::map<std::pair<std::int64_t, std::int64_t>, std::pair<std::int32_t, std::int32_t>> bounds;
    // The condition t + 3 <= count skips an incomplete last triangle: a count of 8 covers corners
    // 0 to 5 only.
    for (std::int32_t t = 0; drawable && t + 3 <= count; t += 3) {
        const Corner* c = &corners[static_cast<std::size_t>(t)];
        if (!c[0].placed || !c[1].placed || !c[2].placed)
            continue;
        // The third corner is doubled to match what side_of expects. Zero means the corners lie on
        // one line, and such a triangle adds no bounds, so a pixel drawn for it alone is reported.
        const std::int64_t area = side_of(c[0], c[1], 2 * c[2].x, 2 * c[2].y);
        if (area == 0)
            continue;
        // Swapping two corners when the area is negative gives every triangle the same winding, so
        // that inside means all three edge values are positive. (0, 0), (0, 4), (4, 0) is thus
        // tested as (0, 0), (4, 0), (0, 4).
        const Corner& b = area > 0 ? c[1] : c[2];
        const Corner& d = area > 0 ? c[2] : c[1];
        // Pixel x has its centre at x + 0.5, so the largest corner coordinate itself is excluded.
        // The corners of a triangle share one place, which keeps this box small.
        for (std::int64_t y = std::min({c[0].y, c[1].y, c[2].y});
             y < std::max({c[0].y, c[1].y, c[2].y}); ++y)
            for (std::int64_t x = std::min({c[0].x, c[1].x, c[2].x});
                 x < std::max({c[0].x, c[1].x, c[2].x}); ++x) {
                // For the triangle (0, 0), (4, 0), (0, 4), pixel (0, 0) has three positive values
                // and must be drawn. Pixel (3, 0), centred at (3.5, 0.5), gives 0 on the slanted
                // edge, so it raises most but not least.
                const std::int64_t e[3] = {side_of(c[0], b, 2 * x + 1, 2 * y + 1),
                                           side_of(b, d, 2 * x + 1, 2 * y + 1),
                                           side_of(d, c[0], 2 * x + 1, 2 * y + 1)};
                const bool on_or_in = e[0] >= 0 && e[1] >= 0 && e[2] >= 0;
                // This also makes an entry of 0 and 0 for pixels in the box but outside the
                // triangle; drawing one of those still fails, since its count exceeds 0.
                auto& [least, most] = bounds[{x, y}];
                least += on_or_in && e[0] > 0 && e[1] > 0 && e[2] > 0;
                most += on_or_in;
            }
    }
    // The two loops check opposite directions: this one finds pixels drawn too often or in the
    // wrong place, the next one finds pixels that are missing from drawn or drawn too seldom.
    for (const auto& [pixel, times] : drawn) {
        const auto found = bounds.find(pixel);
        if (found == bounds.end() || times > found->second.second)
            return "pixel (" + std::to_string(pixel.first) + ", " + std::to_string(pixel.second) +
                   ") drawn outside its triangles" + what;
    }
    for (const auto& [pixel, range] : bounds) {
        const auto found = drawn.find(pixel);
        if ((found == drawn.end() ? 0 : found->second) < range.first)
            return "pixel (" + std::to_string(pixel.first) + ", " + std::to_string(pixel.second) +
                   ") inside a triangle left out" + what;
    }
    return "";
}

} // namespace

std::string standard_routines_case(const std::uint8_t* data, std::size_t size) {
    // Everything the case creates is local to this lambda and destroyed when it returns, before
    // counted reads the object counters again; an object kept alive beyond that would be reported
    // as a leak.
    return counted(data, size, [](Fuzz_Bytes& in) {
        const std::uint8_t kind = in.byte();
        VX_Owner owner;
        VX_Palette_Data palette;
        Fill_Random random(in.take<std::uint32_t>());
        for (VX_Palette_Entry& entry : palette.entries) {
            const std::uint32_t r = random.next();
            entry.color = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
                           static_cast<std::uint8_t>(r >> 16), 255};
        }
        // Bits 2 and 3 are independent of kind % 4, so every case can meet either colour system
        // with or without a palette. The owner and the receiver's options are given the same
        // system.
        const VX_Color_System system = (kind & 4) != 0 ? VX_Mapped_Color : VX_True_Color;
        const bool with_palette = (kind & 8) == 0;
        vx_standin::set_owner_colors(owner, system, with_palette ? &palette : nullptr);
        VX_Renderer_Options options;
        options.set_color_system(system);
        // The receiver holds the owner's address, so it is declared after the owner and is
        // destroyed before it.
        Recording_Renderer receiver(&owner, options);
        VX_Rendition rendition;
        switch (kind % 4) {
        case 0:
            return image_case(in, receiver, rendition);
        case 1:
            return dc_case(in, receiver, rendition);
        case 2:
            return rgb32_case(in, receiver, rendition, with_palette ? &palette : nullptr);
        default:
            return triangles_case(in, receiver, rendition);
        }
    });
}
