#include "arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "clip_cost.h"
#include "failure.h"

namespace {

// Clip corners may lie outside the window (the host restricts the region to it), but not so far
// that float coordinates lose whole pixels.
constexpr double max_coordinate = 1.0e6;

std::int32_t parse_int(std::string_view text, std::string_view what) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw Input_Error(std::string(what) + " must be an integer, not \"" + std::string(text) +
                          "\"");
    return value;
}

double parse_coordinate(std::string_view text, std::string_view what) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        std::fabs(value) > max_coordinate)
        throw Input_Error(std::string(what) + ": \"" + std::string(text) +
                          "\" is not a number within +-1000000");
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool parse_switch(std::string_view text, std::string_view flag) {
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    throw Input_Error(std::string(flag) + " takes on or off, not \"" + std::string(text) + "\"");
}

VX_Int_XY parse_position(std::string_view text) {
    const std::vector<std::string_view> parts = split(text, ',');
    if (parts.size() != 2)
        throw Input_Error("--at takes X,Y, not \"" + std::string(text) + "\"");
    const VX_Int_XY at = {parse_int(parts[0], "--at X"), parse_int(parts[1], "--at Y")};
    // Compared without negating: -INT32_MIN does not exist.
    constexpr std::int32_t reach = max_window_side * 2;
    if (at.x < -reach || at.x > reach || at.y < -reach || at.y > reach)
        throw Input_Error("--at " + std::string(text) + " lies too far outside any window");
    return at;
}

void parse_size(std::string_view text, Arguments& arguments) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        throw Input_Error("--size takes WIDTHxHEIGHT, not \"" + std::string(text) + "\"");
    arguments.width = parse_int(text.substr(0, x), "--size width");
    arguments.height = parse_int(text.substr(x + 1), "--size height");
    if (arguments.width < 1 || arguments.height < 1 || arguments.width > max_window_side ||
        arguments.height > max_window_side)
        throw Input_Error("--size " + std::string(text) + ": each side must be 1 to " +
                          std::to_string(max_window_side));
}

VX_RGB32 parse_color(std::string_view text) {
    if (text.size() != 6)
        throw Input_Error("--background takes RRGGBB in hex, not \"" + std::string(text) + "\"");
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + 6, value, 16);
    if (error != std::errc() || end != text.data() + 6)
        throw Input_Error("--background takes RRGGBB in hex, not \"" + std::string(text) + "\"");
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value), 255};
}

Contour parse_contour(std::string_view text) {
    const std::vector<std::string_view> numbers = split(text, ',');
    if (numbers.size() < 6 || numbers.size() % 2 != 0)
        throw Input_Error("--clip takes X,Y,X,Y,X,Y,... (at least three corners), not \"" +
                          std::string(text) + "\"");
    Contour contour;
    for (std::size_t i = 0; i < numbers.size(); i += 2)
        contour.push_back({static_cast<float>(parse_coordinate(numbers[i], "--clip")),
                           static_cast<float>(parse_coordinate(numbers[i + 1], "--clip")), 0.0f});
    return contour;
}

Image_Request& last_image(Arguments& arguments, std::string_view flag) {
    if (arguments.images.empty())
        throw Input_Error(std::string(flag) + " applies to the image named before it; none is");
    return arguments.images.back();
}

} // namespace

Arguments parse_arguments(int argc, const char* const* argv) {
    Arguments arguments;
    bool flags_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flags_ended || flag == "-" || !flag.starts_with("-")) {
            arguments.images.push_back({std::string(flag), {0, 0}, false});
            continue;
        }
        if (flag == "--") {
            flags_ended = true;
            continue;
        }
        std::optional<std::string_view> attached;
        if (flag.starts_with("--")) {
            if (const std::size_t equals = flag.find('='); equals != std::string_view::npos) {
                attached = flag.substr(equals + 1);
                flag = flag.substr(0, equals);
            }
        } else if (flag != "-h" && flag != "-o" && flag != "-q") {
            throw Input_Error("unknown flag " + std::string(flag) + " (see --help)");
        }
        const auto value = [&]() -> std::string_view {
            if (attached)
                return *attached;
            if (i + 1 >= argc)
                throw Input_Error(std::string(flag) + " needs a value");
            return argv[++i];
        };
        const auto no_value = [&] {
            if (attached)
                throw Input_Error(std::string(flag) + " takes no value");
        };

        if (flag == "--help" || flag == "-h") {
            no_value();
            arguments.help = true;
        } else if (flag == "--version") {
            no_value();
            arguments.version = true;
        } else if (flag == "--quiet" || flag == "-q") {
            no_value();
            arguments.quiet = true;
        } else if (flag == "--stats") {
            no_value();
            arguments.statistics = true;
        } else if (flag == "--module") {
            arguments.module_path = value();
        } else if (flag == "--output" || flag == "-o") {
            arguments.output_path = value();
            if (arguments.output_path.empty())
                throw Input_Error("--output needs a file name");
        } else if (flag == "--size") {
            parse_size(value(), arguments);
        } else if (flag == "--color") {
            const std::string_view system = value();
            if (system == "true")
                arguments.color_system = VX_True_Color;
            else if (system == "mapped")
                arguments.color_system = VX_Mapped_Color;
            else
                throw Input_Error("--color takes true or mapped, not \"" + std::string(system) +
                                  "\"");
        } else if (flag == "--color-buffer") {
            arguments.publish_color_buffer = parse_switch(value(), flag);
        } else if (flag == "--background") {
            arguments.background = parse_color(value());
        } else if (flag == "--magic-color") {
            const std::string_view index = value();
            arguments.magic_color_from_png = index == "png";
            arguments.magic_color.reset();
            if (!arguments.magic_color_from_png)
                arguments.magic_color = parse_int(index, flag);
        } else if (flag == "--use-mask") {
            arguments.use_mask = parse_switch(value(), flag);
        } else if (flag == "--intercept-textures") {
            arguments.intercept_textures = parse_switch(value(), flag);
        } else if (flag == "--draw-mode") {
            arguments.draw_mode = parse_int(value(), flag);
        } else if (flag == "--hatch") {
            no_value();
            arguments.draw_mode = 0;
        } else if (flag == "--clip") {
            arguments.clip.push_back(parse_contour(value()));
        } else if (flag == "--at") {
            const VX_Int_XY at = parse_position(value());
            last_image(arguments, flag).at = at;
        } else if (flag == "--triangles") {
            no_value();
            last_image(arguments, flag).as_triangles = true;
        } else {
            throw Input_Error("unknown flag " + std::string(flag) + " (see --help)");
        }
    }
    // Refused before anything is read or drawn: past the bound a run may take minutes.
    check_clip_cost(arguments.clip);
    if (std::count_if(arguments.images.begin(), arguments.images.end(),
                      [](const Image_Request& image) { return image.path == "-"; }) > 1)
        throw Input_Error("standard input (-) can be read as one image only");
    return arguments;
}

const char* help_text() {
    return R"(Usage: image_filter_host [FLAG...] [IMAGE [--at X,Y] [--triangles]]...

Loads the image filter plug-in with dlopen, as a host does, and puts its renderer in front of a
framebuffer renderer. Sets the plug-in's options from the flags, establishes the chain, draws
each IMAGE (a PNG file) through the plug-in and writes the framebuffer to a PNG file.
With no IMAGE it draws a built-in showcase: transparent 32-bit and indexed images, hatched
images, a clip region with a hole and textured triangles.

Pictures and coordinates
  Positions and clip corners are picture coordinates: x grows to the right, y grows downwards,
  (0,0) is the top-left pixel of the output picture. The host's device rows grow upwards, so
  picture row y is device row HEIGHT-1-y; the output's top row is device row HEIGHT-1.
  Positions and clip corners lie on pixel edges: the clip X,Y,X+W,Y,X+W,Y+H,X,Y+H is exactly
  the W x H image drawn --at X,Y.
  An RGBA, RGB or grey PNG becomes a 32-bit image (alpha 0 is transparent); a palette PNG
  becomes an 8-bit indexed image, transparent where its index equals the plug-in's magic
  colour index (its own transparency chunk is used only by --magic-color png). The first
  palette PNG's palette becomes the owner's "Palette"; every further palette PNG must carry
  the same palette. Without one, the owner gets a built-in palette (a 6x7x6 colour cube and
  4 greys).
  PNG files may be at most 16384 pixels wide and high.

Images
  IMAGE                  a PNG file to draw; images are drawn in the order given. - reads
                         standard input (once); after -- every argument is an IMAGE, so
                         -- -x.png draws the file -x.png
  --at X,Y               top-left corner of the image named before it (default 0,0)
  --triangles            draw the image named before it as two textured triangles covering
                         its rectangle (action 33, the image as texture) instead of as an
                         image (action 91); an indexed image is coloured through the palette
                         for that, its "Magic Color" pixels given alpha 0

Output
  -o, --output FILE      where to write the framebuffer (default: showcase.png without IMAGE,
                         filtered.png with IMAGE; - is standard output). A regular FILE is
                         written under a temporary name in its folder and renamed over it when
                         complete, so on any error FILE is left as it was; a symbolic link is
                         followed and the file it names replaced; a device, FIFO or socket
                         (/dev/null, /dev/stdout) is written in place. A directory, one of the
                         IMAGEs or a read-only file is refused before anything is drawn.
                         True colour writes an RGB PNG, mapped colour a palette PNG with the
                         owner's palette. Each output written is reported on standard output
                         as one line: its name, size and colour system.
  -q, --quiet            no such line
  --size WxH             window and framebuffer size, each side 1 to 8192 (default 480x320)
  --background RRGGBB    colour the framebuffer starts with, in hex (default 404040;
                         mapped colour takes the nearest palette entry)

Downstream framebuffer renderer
  --color true|mapped    colour system: one VX_RGB32 or one palette index a pixel (default true)
  --color-buffer on|off  whether the framebuffer publishes itself as "Color Buffer", so that
                         the plug-in writes into it; off makes the plug-in forward one-row
                         image runs to it instead (default on)

Plug-in options (unset: the plug-in's own starting value; the showcase turns both switches on)
  --magic-color N        "Magic Color": the transparent index of indexed images (default 245;
                         in mapped colour a value outside 0..255 makes establishment stop
                         early). The plug-in reads it in mapped colour only: a true-colour
                         run drops index 245 of indexed images whatever N is, and says so
                         once on standard error.
  --magic-color png      the index that the palette IMAGEs' transparency chunks mark fully
                         transparent; every palette IMAGE must mark exactly one, the same
  --use-mask on|off      "Use Mask": clip images through a cached 1-bit mask (default off)
  --intercept-textures on|off
                         "Intercept Textures": route textured triangles through the host's
                         standard decompositions so they are filtered too (default off; the
                         framebuffer renderer draws no textured triangles itself, so without
                         interception they draw nothing)
  "Mask Cache" is left empty: the plug-in makes its own cache and publishes it.

Rendition (applies to every IMAGE)
  --draw-mode N          draw mode; 64 draws plain, every other value hatched (default 64)
  --hatch                the same as --draw-mode 0
  --clip X,Y,X,Y,X,Y,... one contour of the clip region, its corners in picture coordinates;
                         repeat the flag for more contours. A point is inside the region when
                         it lies inside an odd number of contours, so a contour within another
                         is a hole. With a colour buffer, images are clipped to the region
                         only with --use-mask on; forwarded runs are clipped by the framebuffer
                         renderer itself, whatever --use-mask says. A region is refused when its
                         corners, the crossings of its edges and the most edges one line meets
                         say that the host could take over a second to tessellate it.

Other
  --module FILE          the plug-in's shared library (default: the one built beside this
                         program)
  --stats                print what the filter did, on standard output:
                           filtered calls    calls of the plug-in's actions 97 and 101 (the
                                             32-bit and indexed image primitives it filters)
                           pixels stored     framebuffer pixels changed by images that sent no
                                             runs to the framebuffer, i.e. written by the
                                             plug-in straight into the colour buffer; a pixel
                                             stored with the value it had is not counted
                           pixels forwarded  pixels of the runs the framebuffer received through
                                             its actions 97 and 101, and how many it drew
                                             after its own clipping
                           runs              those calls of the framebuffer's actions 97 and 101
                           mask requests     clipped images that reached a colour-buffer
                                             handler with "Use Mask" on: each asks for a mask
                           masks built       clip regions the host restricted to the window
                                             while a colour-buffer handler ran: one for every
                                             mask the plug-in's cache built (the framebuffer's
                                             own restrictions are not counted);
                                             found in the cache = requests - built
                           drawing time      wall-clock time of the drawing calls alone
  -h, --help             print this text
  --version              print the program's name and version

Exit status: 0 on success; 2 with a one-line message on standard error for a bad flag, an
unreadable or corrupt file, a malformed polygon, an output that cannot be written (standard
output included) or any other failure. Control characters in names are printed as \xNN.
)";
}
