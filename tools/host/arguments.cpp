/*
 * Turns the command line into one checked Arguments value, or throws Input_Error with a message
 * for the user. parse_arguments first looks for a request for help, then walks the words from left
 * to right, completing long options and handing values to small parsers that check form and range.
 * Images and clip contours add up in the order given, while a repeated single-valued option
 * replaces what it set before. Options about one image change the image named last, so their place
 * on the line matters. Files are only named here, not opened.
 */
#include "arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "failure.h"
#include "long_options.h"

namespace {

// Clip corners may lie outside the window (the host restricts the region to it), but not so far
// that float coordinates lose whole pixels.
constexpr double max_coordinate = 1.0e6;

// from_chars skips no blanks and takes no plus sign, and the end check refuses anything left over,
// so "12px", "+5" and "" all throw. A number too large for 32 bits comes back as an error and
// throws too.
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
    // from_chars also reads "inf" and "nan". The isfinite test is what stops nan, because
    // comparing nan with max_coordinate is false.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        std::fabs(value) > max_coordinate)
        throw Input_Error(std::string(what) + ": \"" + std::string(text) +
                          "\" is not a number within +-1000000");
    return value;
}

// Empty parts are kept, so callers can count them: "1,,2" gives three parts, "1," gives two and ""
// gives one. The parts are views into text and must not outlive it.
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
    // With max_window_side at 8192, each coordinate may run from -16384 to 16384. Negative
    // positions are valid and put the corner left of or above the picture.
    if (at.x < -reach || at.x > reach || at.y < -reach || at.y > reach)
        throw Input_Error("--at " + std::string(text) + " lies too far outside any window");
    return at;
}

// Splits at the first x, so "800x600" gives 800 and 600, while "800x600x2" leaves "600x2" for the
// height and parse_int refuses it.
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
    // The length is checked first because the parse below reads exactly six characters. It also
    // means that short forms such as "fff" are refused.
    if (text.size() != 6)
        throw Input_Error("--background takes RRGGBB in hex, not \"" + std::string(text) + "\"");
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + 6, value, 16);
    if (error != std::errc() || end != text.data() + 6)
        throw Input_Error("--background takes RRGGBB in hex, not \"" + std::string(text) + "\"");
    // The casts keep the low byte of each shift: "ff8000" gives 255, 128 and 0. The fourth
    // component is fixed at 255.
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value), 255};
}

Contour parse_contour(std::string_view text) {
    const std::vector<std::string_view> numbers = split(text, ',');
    // Six numbers make the three corners a contour needs at least, and an odd count would leave an
    // X without its Y. This also keeps numbers[i + 1] below within the vector.
    if (numbers.size() < 6 || numbers.size() % 2 != 0)
        throw Input_Error("--clip takes X,Y,X,Y,X,Y,... (at least three corners), not \"" +
                          std::string(text) + "\"");
    Contour contour;
    for (std::size_t i = 0; i < numbers.size(); i += 2)
        contour.push_back({static_cast<float>(parse_coordinate(numbers[i], "--clip")),
                           static_cast<float>(parse_coordinate(numbers[i + 1], "--clip")), 0.0f});
    return contour;
}

// EACH or EACH,ALL; ALL is four times EACH unless given.
void parse_pixel_limits(std::string_view text, Arguments& arguments) {
    // split returns at least one part, so a valid result has set limits[0] from the text. "1000"
    // gives 1000 and 4000; "1000,2500" gives 1000 and 2500.
    const std::vector<std::string_view> parts = split(text, ',');
    std::int64_t limits[2] = {0, 0};
    bool valid = parts.size() <= 2;
    for (std::size_t i = 0; valid && i < parts.size(); ++i) {
        const auto [end, error] =
                std::from_chars(parts[i].data(), parts[i].data() + parts[i].size(), limits[i]);
        valid = error == std::errc() && end == parts[i].data() + parts[i].size() &&
                limits[i] >= 1 && limits[i] <= max_pixel_limit;
    }
    if (!valid)
        throw Input_Error(
                "--max-pixels takes EACH or EACH,ALL, whole numbers of pixels from 1 to " +
                std::to_string(max_pixel_limit) + ", not \"" + std::string(text) + "\"");
    arguments.max_input_pixels = limits[0];
    // limits[0] is at most 2^40 here, so four times it is 2^42 and fits easily in 64 bits.
    arguments.max_total_pixels = parts.size() == 2 ? limits[1] : 4 * limits[0];
}

double parse_budget(std::string_view text) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Written as !(seconds >= 0) so that nan is refused along with negative numbers; infinity
    // fails the upper limit.
    if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0) ||
        seconds > max_clip_budget)
        throw Input_Error("--clip-budget takes seconds from 0 (no limit) to " +
                          std::to_string(static_cast<int>(max_clip_budget)) + ", not \"" +
                          std::string(text) + "\"");
    return seconds;
}

// --help, or a beginning of it that no other option shares.
bool is_help(std::string_view word) {
    // A word with '=' is left to the main loop, which can then report that --help takes no value.
    if (!word.starts_with("--") || word.find('=') != std::string_view::npos)
        return false;
    // The scan for help sees every kind of word, including values and misspelt options. An
    // Input_Error here therefore only means "not help"; the main loop reports real mistakes.
    try {
        return full_long_option(word) == "--help";
    } catch (const Input_Error&) {
        return false;
    }
}

// Both limits are included. Text that is no integer gets parse_int's message, and an integer
// outside the range gets the one here.
std::int32_t parse_count(std::string_view text, std::string_view flag, int low, int high) {
    const std::int32_t value = parse_int(text, flag);
    if (value < low || value > high)
        throw Input_Error(std::string(flag) + " takes a whole number from " + std::to_string(low) +
                          " to " + std::to_string(high) + ", not \"" + std::string(text) + "\"");
    return value;
}

// The reference points into arguments.images and is good only until another image is added, so
// callers use it at once.
Image_Request& last_image(Arguments& arguments, std::string_view flag) {
    if (arguments.images.empty())
        throw Input_Error(std::string(flag) + " applies to the image named before it; none is");
    return arguments.images.back();
}

} // namespace

Arguments parse_arguments(int argc, const char* const* argv) {
    Arguments arguments;
    // Asking for help is never an error, whatever else the line holds.
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (std::string_view(argv[i]) == "-h" || is_help(argv[i])) {
            // The other fields keep their defaults, since nothing has been parsed yet: "--size 0x0
            // --help" returns help and no error. A word standing where a value belongs counts as
            // well, as in "--output --help".
            arguments.help = true;
            return arguments;
        }
    bool flags_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        // A lone "-" is an image name, meaning standard input. After "--" every word is an image,
        // so a file called "-a.png" can be named.
        if (flags_ended || flag == "-" || !flag.starts_with("-")) {
            // An empty word is most often a variable that was never set, not a file's name.
            if (flag.empty())
                throw Input_Error("an IMAGE name is empty");
            // Each image starts at 0,0 and not as triangles; a later --at or --triangles changes
            // this entry.
            arguments.images.push_back({std::string(flag), {0, 0}, false});
            continue;
        }
        if (flag == "--") {
            flags_ended = true;
            continue;
        }
        // Kept as an optional so that "--output=" (a value that is empty) differs from "--output"
        // (the value is the next word).
        std::optional<std::string_view> attached;
        if (flag.starts_with("--")) {
            // Only the first '=' separates, so "--output=a=b.png" names the file "a=b.png". The
            // name must be cut off before full_long_option sees it.
            if (const std::size_t equals = flag.find('='); equals != std::string_view::npos) {
                attached = flag.substr(equals + 1);
                flag = flag.substr(0, equals);
            }
            flag = full_long_option(flag);
        } else if (flag != "-h" && flag != "-o" && flag != "-q" && flag != "-V") {
            // Short flags must stand alone: "-ofile.png" and "-qV" both end here.
            throw Input_Error("unknown flag " + std::string(flag) + " (see --help)");
        }
        // Taking the next word moves i past it, so a branch must call this once at most. The word
        // is taken even when it begins with a dash, which lets "--at -5,10" and "-o -" work.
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

        // "--help=x" passes the earlier scan and is refused here by no_value().
        if (flag == "--help" || flag == "-h") {
            no_value();
            arguments.help = true;
        } else if (flag == "--version" || flag == "-V") {
            no_value();
            arguments.version = true;
        } else if (flag == "--quiet" || flag == "-q") {
            no_value();
            arguments.quiet = true;
        } else if (flag == "--stats") {
            no_value();
            arguments.statistics = true;
        } else if (flag == "--any-name") {
            no_value();
            arguments.any_output_name = true;
        } else if (flag == "--module") {
            arguments.module_path = value();
            if (arguments.module_path.empty())
                throw Input_Error("--module needs a file name");
        } else if (flag == "--output" || flag == "-o") {
            arguments.output_path = value();
            if (arguments.output_path.empty())
                throw Input_Error("--output needs a file name");
        } else if (flag == "--size") {
            parse_size(value(), arguments);
            arguments.size_given = true;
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
            // Each use sets both fields, so the last one wins: "--magic-color 245 --magic-color
            // png" ends with no number and the index taken from the PNG.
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
            // The same field as --draw-mode sets, so whichever of the two comes last decides.
            arguments.draw_mode = 0;
        } else if (flag == "--max-pixels") {
            parse_pixel_limits(value(), arguments);
        } else if (flag == "--threads") {
            arguments.threads = parse_count(value(), flag, 1, max_threads);
        } else if (flag == "--compression") {
            arguments.compression = parse_count(value(), flag, 0, 9);
        } else if (flag == "--clip") {
            // Each --clip adds one more contour to the region and leaves the earlier ones in
            // place.
            arguments.clip.push_back(parse_contour(value()));
        } else if (flag == "--clip-file") {
            arguments.clip_files.emplace_back(value());
            if (arguments.clip_files.back().empty())
                throw Input_Error("--clip-file needs a file name");
        } else if (flag == "--clip-budget") {
            arguments.clip_budget = parse_budget(value());
        } else if (flag == "--at") {
            // The position is parsed before the image is looked up, so a malformed value is
            // reported even when no image was named.
            const VX_Int_XY at = parse_position(value());
            last_image(arguments, flag).at = at;
        } else if (flag == "--triangles") {
            no_value();
            last_image(arguments, flag).as_triangles = true;
        } else {
            // Catches a name that full_long_option returns but no branch above handles.
            throw Input_Error("unknown flag " + std::string(flag) + " (see --help)");
        }
    }
    // Images and clip files are counted together, because the first reader would leave nothing for
    // a second: "- --clip-file -" counts two and is refused.
    const auto is_standard_input = [](const std::string& path) { return path == "-"; };
    if (std::count_if(arguments.images.begin(), arguments.images.end(),
                      [&](const Image_Request& image) { return is_standard_input(image.path); }) +
                std::count_if(arguments.clip_files.begin(), arguments.clip_files.end(),
                              is_standard_input) >
        1)
        throw Input_Error("standard input (-) can be read once only, as one image or one "
                          "--clip-file");
    return arguments;
}
