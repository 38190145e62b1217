/*
 * Builds the Scene to be drawn, either from the images named in the arguments or as a built-in
 * showcase. scene_from_arguments reads only headers: each item gets a Picture without pixels and
 * the Png_Source to decode it from, while the loop settles the one palette and magic color that
 * the images share. showcase_scene instead computes its pictures, pixels included, and places them
 * on a grid over a checkerboard. Both begin with settle_chain, which copies the settings they
 * treat alike.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas.h"
#include "failure.h"

namespace {

constexpr std::int32_t cell = 160; // the showcase is a 3 x 2 grid of cells
constexpr std::int32_t inset = 16; // images sit this far inside their cell
constexpr std::int32_t side = 128; // and are this large

// use_mask and intercept_textures are left to the callers, whose defaults differ: off for given
// images, on for the showcase.
void settle_chain(const Arguments& arguments, Scene& scene) {
    scene.width = arguments.width;
    scene.height = arguments.height;
    scene.color_system = arguments.color_system;
    scene.publish_color_buffer = arguments.publish_color_buffer;
    // With no background given, the Scene keeps the one it was constructed with.
    if (arguments.background)
        scene.background = *arguments.background;
    scene.magic_color = arguments.magic_color;
}

// Rounds to the nearest integer and then clamps: 127.5 becomes 128, -3 becomes 0 and 300 becomes
// 255.
std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l));
}

// The nearest cube entry of the built-in palette.
std::uint8_t cube_index(std::int32_t red, std::int32_t green, std::int32_t blue) {
    // Adding 127 before the division rounds to the nearest level: 128 on 6 levels is (640 + 127) /
    // 255 = 3, and 255 is 5.
    const auto level = [](std::int32_t value, std::int32_t levels) {
        return (value * (levels - 1) + 127) / 255;
    };
    // Counts in the order in which builtin_palette fills the cube, blue fastest, so the two must
    // change together. The colour 255, 220, 0 has levels 5, 5 and 0 and so index (5 * 7 + 5) * 6 +
    // 0 = 240.
    return static_cast<std::uint8_t>((level(red, 6) * 7 + level(green, 7)) * 6 + level(blue, 6));
}

std::shared_ptr<Picture> rgba_picture(std::int32_t width, std::int32_t height) {
    auto picture = std::make_shared<Picture>();
    picture->kind = Picture::Kind::rgba;
    picture->width = width;
    picture->height = height;
    // Every pixel starts with alpha 0; disc and card rely on this for the pixels they skip.
    picture->pixels.assign(static_cast<std::size_t>(width * height) * 4, 0);
    return picture;
}

// x and y must lie inside the picture. At width 128, pixel x 3, y 2 starts at byte (2 * 128 + 3) *
// 4 = 1036.
void put(Picture& picture, std::int32_t x, std::int32_t y, VX_RGB32 color) {
    std::uint8_t* pixel = &picture.pixels[static_cast<std::size_t>(y * picture.width + x) * 4];
    pixel[0] = color.red;
    pixel[1] = color.green;
    pixel[2] = color.blue;
    pixel[3] = color.alpha;
}

// Two greys in 16-pixel squares under a faint gradient, so that transparency shows.
std::shared_ptr<Picture> checkerboard(std::int32_t width, std::int32_t height) {
    auto picture = rgba_picture(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            // The gradient adds 0 at the top and just under 40 at the bottom, so even the blue
            // channel, 12 higher, stays below 180 and is never clamped.
            const double shade = ((x / 16 + y / 16) % 2 == 0 ? 92.0 : 128.0) + 40.0 * y / height;
            put(*picture, x, y, {channel(shade), channel(shade), channel(shade + 12), 255});
        }
    return picture;
}

// A disc in a rainbow of colours, with a ring cut out; alpha 0 everywhere else.
std::shared_ptr<Picture> disc() {
    auto picture = rgba_picture(side, side);
    // 63.5, between the two middle pixels, which makes the shape symmetric in a square of even
    // side.
    const double centre = (side - 1) / 2.0;
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x) {
            const double dx = x - centre;
            const double dy = y - centre;
            const double radius = std::hypot(dx, dy);
            // What remains is an inner disc up to radius 30 and a band from 38 to 62.
            if (radius > 62 || (radius > 30 && radius < 38))
                continue;
            const double angle = std::atan2(dy, dx);
            const double third = 2 * std::numbers::pi / 3;
            // Three cosines a third of a turn apart: at angle 0 red is 255 while green and blue
            // are near 64, and the peak passes from one channel to the next around the disc.
            put(*picture, x, y,
                {channel(128 + 127 * std::cos(angle)), channel(128 + 127 * std::cos(angle - third)),
                 channel(128 + 127 * std::cos(angle + third)), 255});
        }
    return picture;
}

bool inside_star(double x, double y) {
    // Five points, odd-even over the pentagram's edges.
    double corners[5][2];
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees join each corner to the next but one, which draws the pentagram in
        // a single closed line. It starts at -90 degrees, the top, because y grows downwards.
        const double angle = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        corners[i][0] = std::cos(angle) * 62;
        corners[i][1] = std::sin(angle) * 62;
    }
    bool inside = false;
    for (int i = 0, j = 4; i < 5; j = i++) {
        const double* a = corners[i];
        const double* b = corners[j];
        // Counts the edges that cross the point's height to its right; an odd count means inside.
        // The first test is false for a horizontal edge, so the division is never by zero.
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

// A star in bands of cube colours on the transparent index.
std::shared_ptr<Picture> star(std::uint8_t transparent, const std::array<VX_RGB32, 256>& palette) {
    auto picture = std::make_shared<Picture>();
    picture->kind = Picture::Kind::indexed;
    picture->width = side;
    picture->height = side;
    picture->palette = palette;
    picture->palette_size = 256;
    // Pixels the loop skips keep this index.
    picture->pixels.assign(static_cast<std::size_t>(side * side), transparent);
    const double centre = (side - 1) / 2.0;
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x) {
            const double dx = x - centre;
            const double dy = y - centre;
            // The odd-even rule leaves the pentagon in the middle of the star outside; the disc of
            // radius 20 fills it but for its corners.
            if (!inside_star(dx, dy) && std::hypot(dx, dy) > 20)
                continue;
            // Bands are 8 pixels wide. No kept pixel is farther out than 62, so band is at most 7
            // and the green values stay between 60 and 220.
            const std::int32_t band = static_cast<std::int32_t>(std::hypot(dx, dy)) / 8;
            const std::uint8_t index = band % 2 == 0 ? cube_index(255, 220 - band * 20, 0)
                                                     : cube_index(40, 60 + band * 10, 200);
            picture->pixels[static_cast<std::size_t>(y * side + x)] = index;
        }
    return picture;
}

// Opaque diagonal stripes, for the clip region to cut.
std::shared_ptr<Picture> stripes() {
    auto picture = rgba_picture(side, side);
    // x + y is constant along a diagonal: sums 0 to 11 are green, 12 to 23 pale, and so on in
    // turn.
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x)
            put(*picture, x, y,
                (x + y) / 12 % 2 == 0 ? VX_RGB32{40, 170, 90, 255} : VX_RGB32{240, 240, 210, 255});
    return picture;
}

// A card with a transparent window, to be drawn as two textured triangles.
std::shared_ptr<Picture> card() {
    auto picture = rgba_picture(side, side);
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x) {
            // Columns and rows 41 to 87, a square hole of 47 pixels that keeps alpha 0.
            const bool window = x > 40 && x < 88 && y > 40 && y < 88;
            if (window)
                continue;
            const bool check = (x / 16 + y / 16) % 2 == 0;
            put(*picture, x, y, check ? VX_RGB32{220, 60, 60, 255} : VX_RGB32{250, 200, 80, 255});
        }
    return picture;
}

// --magic-color png: every palette input must mark exactly one index fully transparent, the
// same one, because the plug-in has a single "Magic Color" for the whole run.
void take_transparent_index(const Picture& picture, const std::string& path, Scene& scene) {
    if (picture.transparent_indices.size() != 1)
        throw Input_Error("--magic-color png: " + path + " marks " +
                          std::to_string(picture.transparent_indices.size()) +
                          " palette indices fully transparent, not exactly one");
    const std::int32_t index = picture.transparent_indices.front();
    // The index found first binds the images after it: 5 and then 5 passes, 5 and then 7 throws.
    if (scene.magic_color && *scene.magic_color != index)
        throw Input_Error("--magic-color png: " + path + " marks index " + std::to_string(index) +
                          " transparent, an earlier image index " +
                          std::to_string(*scene.magic_color));
    scene.magic_color = index;
}

// The top left corner of the image within its cell: column 2, row 0 gives 336, 16.
VX_Int_XY cell_origin(std::int32_t column, std::int32_t row) {
    return {column * cell + inset, row * cell + inset};
}

} // namespace

std::array<VX_RGB32, 256> builtin_palette() {
    // The cube takes 6 * 7 * 6 = 252 entries and the four greys below the remaining 4, so the
    // array is filled exactly.
    std::array<VX_RGB32, 256> palette{};
    std::size_t i = 0;
    for (std::int32_t red = 0; red < 6; ++red)
        for (std::int32_t green = 0; green < 7; ++green)
            for (std::int32_t blue = 0; blue < 6; ++blue)
                palette[i++] = {static_cast<std::uint8_t>(red * 51),
                                static_cast<std::uint8_t>(green * 255 / 6),
                                static_cast<std::uint8_t>(blue * 51), 255};
    for (const std::uint8_t grey : {64, 96, 160, 192})
        palette[i++] = {grey, grey, grey, 255};
    return palette;
}

Scene scene_from_arguments(const Arguments& arguments) {
    Scene scene;
    settle_chain(arguments, scene);
    scene.use_mask = arguments.use_mask.value_or(false);
    scene.intercept_textures = arguments.intercept_textures.value_or(false);
    scene.palette = builtin_palette();
    const Picture* palette_source = nullptr;
    std::string palette_path;
    // One budget for the whole loop, so that the images are counted together.
    Pixel_Budget budget(arguments.max_input_pixels, arguments.max_total_pixels);
    for (const Image_Request& request : arguments.images) {
        auto source = std::make_shared<Png_Source>(request.path, budget);
        auto picture = std::make_shared<const Picture>(source->header());
        if (picture->kind == Picture::Kind::indexed) {
            // The first palette image sets the scene's palette and the later ones must match it.
            // The sizes are compared as well, because the padding is black: 16 colours and the
            // same 16 plus a black one would otherwise look alike.
            if (palette_source == nullptr) {
                // Stays valid after picture is moved into its item: the move hands over ownership
                // of the same Picture, which scene.items then keeps alive.
                palette_source = picture.get();
                palette_path = request.path;
                scene.palette = picture->palette;
            } else if (picture->palette_size != palette_source->palette_size ||
                       !std::equal(picture->palette.begin(), picture->palette.end(),
                                   palette_source->palette.begin(),
                                   [](const VX_RGB32& a, const VX_RGB32& b) {
                                       return a.red == b.red && a.green == b.green &&
                                              a.blue == b.blue;
                                   })) {
                throw Input_Error(request.path + " has another palette than " + palette_path +
                                  "; the owner has only one");
            }
        }
        if (arguments.magic_color_from_png && picture->kind == Picture::Kind::indexed)
            take_transparent_index(*picture, request.path, scene);
        Draw_Item item;
        item.name = request.path == "-" ? "standard input" : request.path;
        item.picture = std::move(picture);
        item.source = std::move(source);
        item.at = request.at;
        item.as_triangles = request.as_triangles;
        item.draw_mode = arguments.draw_mode.value_or(64);
        item.clip = arguments.clip;
        scene.items.push_back(std::move(item));
    }
    // A palette image has either set the index or thrown by now, so an unset one means that there
    // was none.
    if (arguments.magic_color_from_png && !scene.magic_color)
        throw Input_Error("--magic-color png needs a palette PNG among the images");
    // Done after the loop, when scene.items is complete.
    if (!arguments.size_given)
        fit_canvas(scene);
    return scene;
}

Scene showcase_scene(const Arguments& arguments) {
    // The showcase reads no PNG from which an index could be taken.
    if (arguments.magic_color_from_png)
        throw Input_Error("--magic-color png needs a palette PNG among the images");
    Scene scene;
    settle_chain(arguments, scene);
    scene.use_mask = arguments.use_mask.value_or(true);
    scene.intercept_textures = arguments.intercept_textures.value_or(true);
    scene.palette = builtin_palette();
    const std::int32_t magic = scene.magic_color.value_or(default_magic_color);
    // An index outside 0..255 makes no pixel transparent; the star then keeps its own.
    const auto transparent =
            static_cast<std::uint8_t>(magic >= 0 && magic <= 255 ? magic : default_magic_color);
    const std::int32_t plain = arguments.draw_mode.value_or(64);
    // Without a draw mode, or with 64, plain is 64 and hatched 0, so the showcase has both. Any
    // other mode applies to both.
    const std::int32_t hatched = plain != 64 ? plain : 0;

    // Returns a reference into scene.items, which the next call may invalidate by growing the
    // vector; each one is therefore used up before add is called again.
    const auto add = [&](std::shared_ptr<const Picture> picture, VX_Int_XY at,
                         std::int32_t draw_mode) -> Draw_Item& {
        Draw_Item item;
        item.picture = std::move(picture);
        item.at = at;
        item.draw_mode = draw_mode;
        item.clip = arguments.clip;
        scene.items.push_back(std::move(item));
        return scene.items.back();
    };

    const auto disc_picture = disc();
    const auto star_picture = star(transparent, scene.palette);
    // The backdrop covers the whole 480 x 320 grid, so a clip from the arguments is taken off it
    // again.
    add(checkerboard(3 * cell, 2 * cell), {0, 0}, 64).clip.clear();
    add(disc_picture, cell_origin(0, 0), plain);
    add(star_picture, cell_origin(1, 0), plain);
    add(disc_picture, cell_origin(2, 0), hatched);
    add(star_picture, cell_origin(0, 1), hatched);

    // A square with a diamond-shaped hole: the second contour lies inside the first.
    Draw_Item& clipped = add(stripes(), cell_origin(1, 1), plain);
    // A clip from the arguments takes precedence. Otherwise the square runs from 184 to 296 both
    // ways, and the diamond reaches 34 from its middle at 240, from 206 to 274, well within it.
    if (arguments.clip.empty()) {
        const float left = static_cast<float>(cell + inset + 8);
        const float top = static_cast<float>(cell + inset + 8);
        const float size = static_cast<float>(side - 16);
        const float middle_x = left + size / 2;
        const float middle_y = top + size / 2;
        clipped.clip = {{{left, top, 0},
                         {left + size, top, 0},
                         {left + size, top + size, 0},
                         {left, top + size, 0}},
                        {{middle_x, middle_y - 34, 0},
                         {middle_x + 34, middle_y, 0},
                         {middle_x, middle_y + 34, 0},
                         {middle_x - 34, middle_y, 0}}};
    }

    // The card turned on its corner: two textured triangles, not a rectangle.
    Draw_Item& turned = add(card(), cell_origin(2, 1), plain);
    turned.as_triangles = true;
    const float centre_x = static_cast<float>(2 * cell + cell / 2);
    const float centre_y = static_cast<float>(cell + cell / 2);
    // Less than the 80 from the middle of the cell to its edge, so the turned card stays inside.
    // At full size its corners would reach about 91, so it is drawn smaller.
    const float reach = 72;
    // Clockwise on the screen from the top: top, right, bottom, left.
    turned.corners = {{centre_x, centre_y - reach, 0},
                      {centre_x + reach, centre_y, 0},
                      {centre_x, centre_y + reach, 0},
                      {centre_x - reach, centre_y, 0}};
    return scene;
}
