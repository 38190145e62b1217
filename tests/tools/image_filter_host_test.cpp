// End to end through the command-line host: fixtures are written as PNG files, the host runs as
// a separate process on them, and its output file, messages and exit status are checked.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/crc32.h"
#include "tests/tools/png_fixtures.h"
#include "tools/host/arguments.h"

namespace {

using png_fixtures::Rgba;
namespace fs = std::filesystem;

constexpr Rgba background = {0, 0, 128, 255}; // --background 000080
constexpr Rgba red = {255, 0, 0, 255};
constexpr Rgba clear = {0, 0, 0, 0};

// What is left of a finished host. status is the exit code, or 128 plus the signal number if a
// signal ended it, as a shell reports it. out and err come from stdout.txt and stderr.txt in the
// test's folder, so out is empty when a test sends standard output elsewhere.
struct Host_Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads to the end of the file, which for a FIFO means until its writer closes it. A file that
// cannot be opened gives an empty string rather than an error; finish() relies on this when no
// stdout.txt was made.
std::string contents(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Where the host's standard input comes from and its standard output goes; empty: nowhere
// (/dev/null) and a file of the test that run() returns. out_in_place opens the output
// for reading and writing without truncating it, as the shell's 1<> does.
struct Streams {
    std::string in;
    std::string out;
    bool out_in_place = false;
    // Runs in the child just before the host starts, to set limits or descriptors.
    std::function<void()> before_start;
};

// Standard input stays /dev/null. The path is opened as start() opens any output: created if it
// does not exist and emptied if it does, unless the caller sets out_in_place afterwards.
Streams writing_to(const std::string& path) {
    Streams streams;
    streams.out = path;
    return streams;
}

Streams reading_from(const std::string& path) {
    Streams streams;
    streams.in = path;
    return streams;
}

// Gives a test a fresh folder that is also the host's working directory, so a relative name such
// as out.png lands there and goes away with it. run() is start() followed by finish(); a test that
// has to act while the host is running, such as sending it a signal, calls the two halves itself.
class Image_Filter_Host : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(IMAGE_FILTER_HOST_PATH).empty())
            GTEST_SKIP() << "the command-line host is not built";
        // mkdtemp writes the real name over the six X's, so the pattern has to be a modifiable
        // string. folder_ is set only once the folder exists, because TearDown removes whatever it
        // names.
        std::string pattern =
                (fs::temp_directory_path() / "image_filter_host_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }

    void TearDown() override {
        // The folder name is still empty if SetUp skipped the test or could not make the folder;
        // then there is nothing to remove.
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    fs::path file(const std::string& name) const { return folder_ / name; }

    // Starts the host with the plug-in named explicitly and the given arguments, through the
    // emulator when the suite is cross-built; finish() waits for it.
    pid_t start(const std::vector<std::string>& arguments, const Streams& streams = {}) const {
        std::vector<std::string> all = {IMAGE_FILTER_HOST_PATH, "--module",
                                        IMAGE_FILTER_MODULE_PATH};
        // execv below runs the first element, so a launcher has to stand before the host's path:
        // launcher, host, --module, plug-in, then the test's own arguments. Those come last, so a
        // test can give --module a second time.
        if (*IMAGE_FILTER_LAUNCHER != '\0')
            all.insert(all.begin(), IMAGE_FILTER_LAUNCHER);
        all.insert(all.end(), arguments.begin(), arguments.end());
        const pid_t child = fork();
        // The child does not leave this block: it either becomes the host or ends through _exit.
        // Returning would let a second copy of the test program run on, and exit would flush
        // buffers and run handlers that belong to the parent.
        if (child == 0) {
            const std::string out_path =
                    streams.out.empty() ? file("stdout.txt").string() : streams.out;
            const std::string in_path = streams.in.empty() ? "/dev/null" : streams.in;
            // The files are opened before the chdir below, so a relative path in Streams would be
            // looked up from the test program's own directory, not from the test's folder.
            const int in_file = open(in_path.c_str(), O_RDONLY);
            // In place, neither O_CREAT nor O_TRUNC is given: the file has to exist and keeps its
            // contents. Tests that point standard output at an input picture need this, since
            // truncating would empty the input before the host could look at it.
            const int out_file =
                    open(out_path.c_str(),
                         streams.out_in_place ? O_RDWR : O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err_file =
                    open(file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Descriptors 0, 1 and 2 stay open across exec and become the host's standard streams.
            // This has to happen before before_start runs, which in some tests closes number 1 or
            // puts a pipe there.
            dup2(in_file, 0);
            dup2(out_file, 1);
            dup2(err_file, 2);
            // The host starts as from a shell: no signal held or ignored by the test.
            sigset_t none;
            // A signal mask and ignored signals pass through exec, so whatever the test program
            // inherited or set would reach the host and change how it reacts. Both are reset here.
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
                signal(signal_number, SIG_DFL);
            // Runs after the redirections and the signal resets so that its changes last: a
            // SIGXFSZ ignored here would be set back to its default by the loop above if the order
            // were reversed.
            if (streams.before_start)
                streams.before_start();
            // Relative names among the arguments and the host's default output names resolve in
            // the test's folder. 127 is the status shells use for a command that could not be run,
            // so a failed start does not look like the 2 that the tests expect for a refusal.
            if (chdir(folder_.c_str()) != 0)
                _exit(127);
            // The pointers refer to the strings in all, which must not change or go away before
            // execv. The list has to end with a null pointer.
            std::vector<char*> argv;
            for (std::string& argument : all)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }

    // Waits for the host before reading its messages, so they are complete. Must be called once
    // for a started child, and before the next start(), which would overwrite stderr.txt.
    Host_Run finish(pid_t child) const {
        Host_Run result;
        int status = 0;
        waitpid(child, &status, 0);
        // A host killed by SIGTERM, number 15, gives 143. A host that catches the signal, cleans
        // up and exits with 143 gives the same value, so tests need not tell the two apart.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = contents(file("stdout.txt"));
        result.err = contents(file("stderr.txt"));
        // The two message files are removed so that listing() shows the same names before and
        // after a run that left nothing behind. Removing a file that was not made is no error.
        fs::remove(file("stdout.txt"));
        fs::remove(file("stderr.txt"));
        return result;
    }

    Host_Run run(const std::vector<std::string>& arguments, const Streams& streams = {}) const {
        return finish(start(arguments, streams));
    }

    // Runs the host, expecting success, and reads its output.
    png_fixtures::Picture render(std::vector<std::string> arguments) const {
        const fs::path output = file("out.png");
        // A test may render many times under the same output name. Without this, a run that wrote
        // nothing could pass off the previous case's picture as its own.
        fs::remove(output);
        // --quiet drops the line that reports the written file. Notes and warnings still go to
        // standard error, so the check below also fails a run that had something to remark on.
        arguments.insert(arguments.end(), {"--quiet", "--output", output.string()});
        const Host_Run result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The expectations above do not stop the test, so a failed run gets here and returns an
        // empty picture. Callers therefore assert the size before they read pixels.
        if (!fs::exists(output))
            return {};
        return png_fixtures::read(output.string());
    }

    // Every file of the folder: a failed run must leave nothing behind, not even a temporary.
    std::vector<std::string> listing() const {
        // The order in which a directory is read is unspecified; sorting makes two listings
        // comparable with ==.
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

// One clip contour of count corners on a circle, as the flag's value: step 1 walks round it,
// step (count - 1) / 2 of an odd count makes a star whose every edge crosses every other.
// Two decimals keep 6,000 corners within what one argument may hold.
std::string circle_corners(std::int32_t count, std::int32_t step) {
    // The circle has its centre at 24,16 and reaches 20 across and 14 down, so x runs from 4 to 44
    // and y from 2 to 30. A corner takes at most 12 characters with its commas, as in
    // ",44.00,30.00", so 6,000 corners need at most 72,000 bytes; Linux allows 128 KiB in one
    // argument.
    std::string text;
    for (std::int32_t i = 0; i < count; ++i) {
        const double angle = 2 * 3.14159265358979 * (i * step % count) / count;
        char corner[40];
        std::snprintf(corner, sizeof corner, "%s%.2f,%.2f", i != 0 ? "," : "",
                      24 + 20 * std::cos(angle), 16 + 14 * std::sin(angle));
        text += corner;
    }
    return text;
}

// A 4 x 2 image whose left column and bottom-right pixel are transparent, the rest red.
std::vector<Rgba> holed_red() {
    // Pixels run row by row from the top: three red ones in the first row and two in the second.
    // The statistics test counts on these five pixels in two runs.
    return {clear, red, red, red, clear, red, red, clear};
}

// Draws the same shape from an RGBA file, where alpha marks the holes, and from palette files,
// where an index does. Each is drawn with the colour buffer on and off, and the outcome must not
// depend on which way the pixels went.
TEST_F(Image_Filter_Host, drops_transparent_pixels_of_both_kinds_on_both_routes) {
    png_fixtures::write_rgba(file("rgba.png").string(), 4, 2, holed_red());
    // Index 245, the starting "Magic Color", is transparent; 1 is green.
    std::vector<Rgba> palette(256, {90, 90, 90, 255});
    palette[1] = {0, 255, 0, 255};
    palette[245] = {255, 0, 255, 255};
    png_fixtures::write_indexed(file("indexed.png").string(), 4, 2, {245, 1, 1, 1, 245, 1, 1, 245},
                                palette);
    // The background must be a palette colour for mapped colour to keep it exactly.
    palette[7] = background;
    png_fixtures::write_indexed(file("indexed_with_background.png").string(), 4, 2,
                                {245, 1, 1, 1, 245, 1, 1, 245}, palette);

    struct Case {
        const char* image;
        Rgba opaque;
        const char* color;
        const char* color_buffer;
    };
    const Case cases[] = {
            {"rgba.png", red, "true", "on"},
            {"rgba.png", red, "true", "off"},
            {"indexed.png", {0, 255, 0, 255}, "true", "on"},
            {"indexed.png", {0, 255, 0, 255}, "true", "off"},
            {"indexed_with_background.png", {0, 255, 0, 255}, "mapped", "on"},
            {"indexed_with_background.png", {0, 255, 0, 255}, "mapped", "off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " colour " + c.color + ", colour buffer " +
                     c.color_buffer);
        const png_fixtures::Picture out =
                render({"--size", "6x4", "--background", "000080", "--color", c.color,
                        "--color-buffer", c.color_buffer, file(c.image).string(), "--at", "1,1"});
        ASSERT_EQ(out.width, 6);
        ASSERT_EQ(out.height, 4);
        EXPECT_EQ(out.palette_file, std::string(c.color) == "mapped");
        // '#' is an opaque image pixel. '-' and '.' both expect the background: '-' shows where
        // the image at 1,1 has a transparent pixel, '.' where there is no image. Row 1 is the
        // image's top row, so its hole at (0, 0) appears at x = 1.
        const char* expected[4] = {"......", ".-###.", ".-##-.", "......"};
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 6; ++x) {
                const Rgba want = expected[y][x] == '#' ? c.opaque : background;
                EXPECT_EQ(out.at(x, y), want) << "at " << x << "," << y;
            }
    }
}

// The same five opaque pixels are accounted for in two ways: stored one by one when the colour
// buffer is on, which the first run shows to be the default, or passed on as runs when it is off.
TEST_F(Image_Filter_Host, counts_stored_pixels_with_a_colour_buffer_and_runs_without) {
    png_fixtures::write_rgba(file("rgba.png").string(), 4, 2, holed_red());
    const std::string image = file("rgba.png").string();
    const fs::path output = file("out.png");

    const Host_Run stored = run({"--size", "6x4", "--stats", image, "-o", output.string()});
    EXPECT_EQ(stored.status, 0) << stored.err;
    // The spaces before the number and the newline after it are part of the text searched for, so
    // neither 15 nor 50 would pass for 5.
    EXPECT_NE(stored.out.find("pixels stored:    5\n"), std::string::npos) << stored.out;
    EXPECT_NE(stored.out.find("runs:             0 32-bit, 0 indexed\n"), std::string::npos)
            << stored.out;

    const Host_Run forwarded = run(
            {"--size", "6x4", "--stats", "--color-buffer", "off", image, "-o", output.string()});
    EXPECT_EQ(forwarded.status, 0) << forwarded.err;
    EXPECT_NE(forwarded.out.find("pixels stored:    0\n"), std::string::npos) << forwarded.out;
    EXPECT_NE(forwarded.out.find("pixels forwarded: 5 received, 5 drawn\n"), std::string::npos)
            << forwarded.out;
    // One run in the top row (three pixels), one in the bottom row (two).
    EXPECT_NE(forwarded.out.find("runs:             2 32-bit, 0 indexed\n"), std::string::npos)
            << forwarded.out;

    // Both images share the clip region: the second finds the first one's mask.
    const Host_Run masked =
            run({"--size", "6x4", "--stats", "--use-mask", "on", "--clip", "0,0,5,0,5,3", image,
                 image, "--at", "2,2", "-o", output.string()});
    EXPECT_EQ(masked.status, 0) << masked.err;
    EXPECT_NE(masked.out.find("mask requests:    2\n"), std::string::npos) << masked.out;
    EXPECT_NE(masked.out.find("masks built:      1, found in the cache: 1\n"), std::string::npos)
            << masked.out;
}

TEST_F(Image_Filter_Host, hatches_two_pixels_of_every_row_in_32_columns) {
    const Rgba color = {10, 20, 30, 255};
    // Each colour channel is 255 minus the original, 10 becoming 245, while alpha stays 255.
    const Rgba inverted = {245, 235, 225, 255};
    png_fixtures::write_rgba(file("flat.png").string(), 32, 32, std::vector<Rgba>(32 * 32, color));
    for (const char* color_buffer : {"on", "off"}) {
        SCOPED_TRACE(color_buffer);
        const png_fixtures::Picture out = render({"--size", "32x32", "--hatch", "--color-buffer",
                                                  color_buffer, file("flat.png").string()});
        ASSERT_EQ(out.width, 32);
        for (std::int32_t y = 0; y < 32; ++y) {
            // Only the number of inverted pixels in a row is checked, not their columns. Two in 32
            // must hold for each row, and the check above makes sure the other 30 kept their
            // colour.
            std::int32_t hatched = 0;
            for (std::int32_t x = 0; x < 32; ++x) {
                const Rgba pixel = out.at(x, y);
                EXPECT_TRUE(pixel == color || pixel == inverted) << x << "," << y;
                hatched += pixel == inverted;
            }
            EXPECT_EQ(hatched, 2) << "row " << y;
        }
    }
}

// Clip corners lie on pixel edges, as image positions do: a polygon on an image's own rectangle
// lets exactly that image through, and a hole removes exactly the pixels it covers.
TEST_F(Image_Filter_Host, clips_on_pixel_edges_with_and_without_a_hole) {
    png_fixtures::write_rgba(file("red.png").string(), 8, 6, std::vector<Rgba>(8 * 6, red));
    std::vector<Rgba> palette(256, {90, 90, 90, 255});
    palette[1] = red;
    palette[7] = background;
    png_fixtures::write_indexed(file("indexed.png").string(), 8, 6,
                                std::vector<std::uint8_t>(8 * 6, 1), palette);
    // The 8 x 6 image at 2,1 covers columns 2 to 9 and rows 1 to 6. The polygon names the outer
    // edges of those pixels, so its far corner is 10,7, one past the last pixel in both
    // directions.
    const std::vector<std::string> own_rectangle = {"--clip", "2,1,10,1,10,7,2,7"};
    // The second contour lies inside the first and cuts a hole: 4,3 to 7,5 takes columns 4 to 6
    // and rows 3 and 4, six pixels in all, shown as dots in the middle of the second picture
    // below.
    const std::vector<std::string> with_hole = {"--clip", "2,1,10,1,10,7,2,7", "--clip",
                                                "4,3,7,3,7,5,4,5"};
    // clang-format off
    const std::vector<std::string> whole = {
            "............",
            "..########..",
            "..########..",
            "..########..",
            "..########..",
            "..########..",
            "..########..",
            "............"};
    const std::vector<std::string> holed = {
            "............",
            "..########..",
            "..########..",
            "..##...###..",
            "..##...###..",
            "..########..",
            "..########..",
            "............"};
    // clang-format on
    struct Case {
        // The clip and expected fields point at the local vectors above, which outlive the table.
        // The trace message tells whether a case has the hole by comparing addresses, so with_hole
        // must be passed as itself and not as a copy.
        const char* image;
        const char* color;
        const std::vector<std::string>* clip;
        const std::vector<std::string>* expected;
    };
    const Case cases[] = {
            {"red.png", "true", &own_rectangle, &whole},
            {"red.png", "true", &with_hole, &holed},
            {"indexed.png", "true", &own_rectangle, &whole},
            {"indexed.png", "true", &with_hole, &holed},
            {"indexed.png", "mapped", &own_rectangle, &whole},
            {"indexed.png", "mapped", &with_hole, &holed},
    };
    for (const Case& c : cases)
        for (const char* color_buffer : {"on", "off"}) {
            SCOPED_TRACE(std::string(c.image) + " colour " + c.color + ", colour buffer " +
                         color_buffer + (c.clip == &with_hole ? ", with a hole" : ""));
            // The canvas is 12 x 8, two columns and one row wider than the image on each side, so
            // pixels let through beyond the clip edge would have a background to show up against.
            std::vector<std::string> arguments = {
                    "--size",      "12x8",       "--background", "000080",         "--color",
                    c.color,       "--use-mask", "on",           "--color-buffer", color_buffer,
                    file(c.image), "--at",       "2,1"};
            arguments.insert(arguments.end(), c.clip->begin(), c.clip->end());
            const png_fixtures::Picture out = render(arguments);
            ASSERT_EQ(out.width, 12);
            for (std::int32_t y = 0; y < 8; ++y)
                for (std::int32_t x = 0; x < 12; ++x)
                    EXPECT_EQ(out.at(x, y), (*c.expected)[y][x] == '#' ? red : background)
                            << "at " << x << "," << y;
        }
}

// A clip region reaching the canvas's edge keeps the canvas's last column and row: the canvas
// fits the image drawn at its place, so the image's own rectangle (drawn through the
// rectangle's arithmetic), a triangle over all of it (through a mask) and forwarded runs
// (clipped by the host) each let every pixel through.
TEST_F(Image_Filter_Host, clips_up_to_the_canvas_edge) {
    png_fixtures::write_rgba(file("red.png").string(), 8, 6, std::vector<Rgba>(8 * 6, red));
    struct Case {
        const char* at;
        const char* clip;
    };
    const Case cases[] = {
            {"0,0", "0,0,8,0,8,6,0,6"},
            {"3,2", "3,2,11,2,11,8,3,8"},
            {"3,2", "-5,-5,40,-5,-5,40"},
    };
    for (const Case& c : cases)
        for (const char* color : {"true", "mapped"})
            for (const char* color_buffer : {"on", "off"}) {
                SCOPED_TRACE(std::string("--at ") + c.at + " --clip " + c.clip + ", colour " +
                             color + ", colour buffer " + color_buffer);
                const png_fixtures::Picture out =
                        render({"--background", "000080", "--color", color, "--use-mask", "on",
                                "--color-buffer", color_buffer, file("red.png"), "--at", c.at,
                                "--clip", c.clip});
                const std::int32_t left = c.at[0] - '0', top = c.at[2] - '0';
                ASSERT_EQ(out.width, left + 8);
                ASSERT_EQ(out.height, top + 6);
                std::int32_t drawn = 0;
                for (std::int32_t y = top; y < out.height; ++y)
                    for (std::int32_t x = left; x < out.width; ++x)
                        drawn += out.at(x, y) != background;
                EXPECT_EQ(drawn, 8 * 6);
            }
}

// Regions of thousands of corners that cost the tessellation little are drawn: a circle, many
// separate triangles, many nested squares (each ring between two squares is inside an odd
// number of them every other time).
TEST_F(Image_Filter_Host, draws_large_clip_regions_that_cost_little) {
    png_fixtures::write_rgba(file("red.png").string(), 200, 101, std::vector<Rgba>(200 * 101, red));
    // One triangle on the top-left half of each 2 x 2 square of the top 100 rows.
    std::vector<std::string> triangles;
    // 100 triangles in each of 50 rows. For i = 1037, x is 74 and y is 20, giving the corners
    // 74,20, 76,20 and 74,22. The centre of pixel (74, 20) lies inside it, that of pixel (75, 21)
    // beyond its slanted side; these are the two points probed below.
    for (std::int32_t i = 0; i < 5000; ++i) {
        const std::int32_t x = i % 100 * 2;
        const std::int32_t y = i / 100 * 2;
        char corners[80];
        std::snprintf(corners, sizeof corners, "%d,%d,%d,%d,%d,%d", x, y, x + 2, y, x, y + 2);
        triangles.insert(triangles.end(), {"--clip", corners});
    }
    std::vector<std::string> squares;
    for (std::int32_t i = 0; i < 200; ++i) {
        // The inset grows to 15.92 for the last square, which is still about 168 x 69, so the
        // window's centre lies inside all 200. That even number makes it outside the region. Pixel
        // (1, 1) has its centre at 1.5 and lies inside the squares with insets 0 to 1.44, which
        // are 19, an odd number.
        const double d = 0.08 * i;
        char corners[80];
        std::snprintf(corners, sizeof corners, "%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f", d, d,
                      200 - d, d, 200 - d, 101 - d, d, 101 - d);
        squares.insert(squares.end(), {"--clip", corners});
    }
    struct Case {
        const char* what;
        std::vector<std::string> clip;
        // One pixel that must show the image and one that must show the background. Two probes per
        // region are enough to tell a drawn region from an empty or a completely filled one.
        VX_Int_XY inside, outside;
    };
    // The centre of pixel (1, 1) lies inside 19 of the squares, the window's centre inside all.
    const Case cases[] = {
            {"a circle of 6,000 corners", {"--clip", circle_corners(6000, 1)}, {24, 16}, {1, 1}},
            {"5,000 triangles", triangles, {74, 20}, {75, 21}},
            {"200 nested squares", squares, {1, 1}, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {
                "--size",     "200x101", "--background",          "000080",
                "--use-mask", "on",      file("red.png").string()};
        arguments.insert(arguments.end(), c.clip.begin(), c.clip.end());
        const png_fixtures::Picture out = render(arguments);
        ASSERT_EQ(out.width, 200);
        EXPECT_EQ(out.at(c.inside.x, c.inside.y), red);
        EXPECT_EQ(out.at(c.outside.x, c.outside.y), background);
    }
}

// A 20,000-corner outline and a 40-line page of text as ink rectangles, each too large for
// one argument, go in through --clip-file; standard input serves as the file too.
TEST_F(Image_Filter_Host, reads_clip_regions_from_a_file_or_standard_input) {
    png_fixtures::write_rgba(file("red.png").string(), 200, 200, std::vector<Rgba>(200 * 200, red));
    {
        std::ofstream outline(file("outline.txt"));
        outline << "# a circle of 20,000 corners around the centre\n";
        for (std::int32_t i = 0; i < 20000; ++i) {
            const double angle = 2 * 3.14159265358979 * i / 20000;
            outline << 100 + 90 * std::cos(angle) << "," << 100 + 90 * std::sin(angle) << "\n";
        }
        // Three strokes of 1 x 1 pixel ink to each of 40 characters on each of 40 lines.
        std::ofstream page(file("page.txt"));
        for (std::int32_t line = 0; line < 40; ++line)
            for (std::int32_t character = 0; character < 40; ++character)
                for (std::int32_t stroke = 0; stroke < 3; ++stroke) {
                    const std::int32_t x = 10 + character * 4 + stroke;
                    const std::int32_t y = 10 + line * 4 + stroke;
                    page << x << "," << y << " " << x + 1 << "," << y << " " << x + 1 << ","
                         << y + 1 << " " << x << "," << y + 1 << "\n\n";
                }
    }
    struct Case {
        const char* what;
        std::vector<std::string> clip;
        Streams streams;
        std::vector<VX_Int_XY> inside, outside;
    };
    const Case cases[] = {
            {"the outline",
             {"--clip-file", "outline.txt"},
             {},
             {{100, 100}, {100, 11}},
             {{100, 9}, {5, 5}}},
            {"the page",
             {"--clip-file=page.txt"},
             {},
             {{10, 10}, {168, 168}, {15, 15}},
             {{11, 10}, {10, 11}, {13, 13}, {199, 199}}},
            {"standard input",
             {"--clip-file", "-"},
             reading_from(file("outline.txt").string()),
             {{100, 100}},
             {{5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Measured under a budget that no build, emulated or not, comes near.
        std::vector<std::string> arguments = {"--background", "000080",        "--use-mask",
                                              "on",           "red.png",       "-o",
                                              "out.png",      "--clip-budget", "60"};
        arguments.insert(arguments.end(), c.clip.begin(), c.clip.end());
        const Host_Run result = run(arguments, c.streams);
        ASSERT_EQ(result.status, 0) << result.err;
        const png_fixtures::Picture out = png_fixtures::read(file("out.png").string());
        for (const VX_Int_XY& at : c.inside)
            EXPECT_EQ(out.at(at.x, at.y), red) << at.x << "," << at.y;
        for (const VX_Int_XY& at : c.outside)
            EXPECT_EQ(out.at(at.x, at.y), background) << at.x << "," << at.y;
    }

    std::ofstream(file("bad.txt")) << "0,0 10,0 0,10\n\n# next\n5,5 6;6 5,6\n";
    const Host_Run bad = run({"red.png", "--clip-file", "bad.txt", "-o", "bad.png"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err,
              "image_filter_host: bad.txt:4:5: \"6;6\" is not a number within +-1000000\n");
    const Host_Run twice = run({"-", "--clip-file", "-", "-o", "bad.png"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err, "image_filter_host: standard input (-) can be read once only, as one "
                         "image or one --clip-file\n");
    EXPECT_FALSE(fs::exists(file("bad.png")));
}

// The cost of a region is its build measured, not guessed: one that would take minutes is
// stopped at its budget, with nothing drawn or written, and says how to allow it.
TEST_F(Image_Filter_Host, stops_a_clip_region_at_its_budget) {
    // Too large for one argument, as regions this costly are.
    std::ofstream(file("star.txt")) << circle_corners(20001, 10000);
    const Host_Run stopped = run({"--clip-file", "star.txt", "--clip-budget", "0.05"});
    EXPECT_EQ(stopped.status, 2);
    EXPECT_EQ(stopped.err,
              "image_filter_host: the clip region of 20001 corners in the 480 x 320 window took "
              "over 0.05 s of processor time to tessellate and was stopped; --clip-budget "
              "SECONDS allows longer, --clip-budget 0 any time\n");
    EXPECT_EQ(listing(), std::vector<std::string>{"star.txt"});
    for (const char* budget : {"-1", "x", "86401", "nan"}) {
        const Host_Run refused = run({"--clip-budget", budget});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, std::string("image_filter_host: --clip-budget takes seconds from 0 "
                                           "(no limit) to 86400, not \"") +
                                       budget + "\"\n");
    }
}

// The two runs differ only in --intercept-textures. The second shows that without interception no
// triangle appears, so the red half in the first can only have been drawn by way of the plug-in.
TEST_F(Image_Filter_Host, filters_textured_triangles_only_when_intercepting_them) {
    // Left half transparent, right half red.
    std::vector<Rgba> texture;
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            texture.push_back(x < 4 ? clear : red);
    png_fixtures::write_rgba(file("half.png").string(), 8, 8, texture);

    const png_fixtures::Picture on =
            render({"--size", "8x8", "--background", "000080", "--intercept-textures", "on",
                    file("half.png").string(), "--triangles"});
    ASSERT_EQ(on.width, 8);
    // Texture and canvas are both 8 x 8, so column x of the result shows column x of the texture:
    // 0 to 3 are transparent and leave the background, 4 to 7 are red.
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(on.at(x, y), x < 4 ? background : red) << x << "," << y;

    // Without interception the triangles go to the framebuffer renderer, which draws no
    // textured triangles of its own.
    const png_fixtures::Picture off =
            render({"--size", "8x8", "--background", "000080", "--intercept-textures", "off",
                    file("half.png").string(), "--triangles"});
    ASSERT_EQ(off.width, 8);
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(off.at(x, y), background) << x << "," << y;
}

TEST_F(Image_Filter_Host, renders_the_showcase_without_an_image) {
    // Without arguments the host picks its own output name, showcase.png, and writes it to its
    // working directory, which start() has set to the test's folder.
    const Host_Run result = run({});
    EXPECT_EQ(result.status, 0) << result.err;
    const png_fixtures::Picture out = png_fixtures::read(file("showcase.png").string());
    EXPECT_EQ(out.width, 480);
    EXPECT_EQ(out.height, 320);
    // The README shows the committed picture as what the main job draws.
    const png_fixtures::Picture kept =
            png_fixtures::read(std::string(IMAGE_FILTER_SOURCE_DIR) + "/docs/showcase.png");
    // Pixels are compared, not file bytes, so a different compression of the same picture passes.
    // A deliberate change to what the showcase draws needs docs/showcase.png written anew along
    // with it. EXPECT_TRUE keeps a mismatch from printing 153,600 pixels.
    EXPECT_TRUE(out.pixels == kept.pixels);
}

// A PNG of a few bytes whose header promises a width x height RGBA picture: its image data is
// empty, so only a host that believes the header before decoding anything gets far with it.
void write_header_only_png(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // PNG stores its numbers with the highest byte first: 8193, which is 0x2001, becomes the bytes
    // 00 00 20 01.
    const auto word = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    // A chunk is the length of its data, a four-letter type, the data and a CRC. The CRC covers
    // type and data but not the length; with a wrong one a decoder would reject the header itself
    // and the size limits would go untested.
    const auto chunk = [&](const std::string& type, const std::string& data) {
        Crc32 crc;
        crc.add(type.data(), type.size());
        crc.add(data.data(), data.size());
        bytes += word(static_cast<std::uint32_t>(data.size())) + type + data + word(crc.value());
    };
    // After width and height come bit depth 8, colour type 6 (RGBA), and zeros for compression,
    // filter and interlace method, 13 bytes in all. The braces build the string from single
    // characters, so the zero bytes are kept, which a plain literal would end at.
    chunk("IHDR", word(width) + word(height) + std::string{8, 6, 0, 0, 0});
    chunk("IDAT", "");
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a header promises is charged before anything is decoded: each input against its own
// limit, all of them together against theirs, whatever order they come in.
TEST_F(Image_Filter_Host, refuses_inputs_past_the_pixel_limits_from_their_headers) {
    // 8192 x 8192 is 67,108,864 pixels, exactly what one input may have; one more column makes
    // 67,117,056. Four full pictures add up to 268,435,456, exactly what all inputs may have
    // together, so it is the 12 pixels of small.png that go over.
    write_header_only_png(file("huge.png"), 8193, 8192);
    write_header_only_png(file("full.png"), 8192, 8192);
    png_fixtures::write_rgba(file("small.png").string(), 4, 3, std::vector<Rgba>(12, red));
    const std::string huge = file("huge.png").string();
    const std::string full = file("full.png").string();
    const std::string small = file("small.png").string();
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Values for --max-pixels are refused as such when they are zero, incomplete, too many or too
    // large: 1099511627777 is 2^40 + 1. The full picture without a lowered limit shows that
    // reaching a limit is allowed, since it fails only later, for its lack of image data.
    const Case cases[] = {
            {{huge}, "8193 x 8192 is 67117056 pixels, more than the 67108864 an input may"},
            {{full, full, full, full, small}, "to 268435468, more than the 268435456 all inputs"},
            {{small, "--max-pixels", "11"}, "4 x 3 is 12 pixels, more than the 11 an input"},
            {{small, small, "--max-pixels", "12,23"}, "to 24, more than the 23 all inputs"},
            {{small, "--max-pixels", "0"}, "--max-pixels takes EACH or EACH,ALL"},
            {{small, "--max-pixels", "12,"}, "--max-pixels takes EACH or EACH,ALL"},
            {{small, "--max-pixels", "1,2,3"}, "--max-pixels takes EACH or EACH,ALL"},
            {{small, "--max-pixels", "1099511627777"}, "--max-pixels takes EACH or EACH,ALL"},
            // Within the limit the promise goes through to decoding, which finds no pixels.
            {{full}, "full.png: the file is truncated"},
            {{full, "--max-pixels", "67108863"}, "more than the 67108863 an input may have"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--output", file("out.png").string()});
        const Host_Run result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Counting newlines makes sure that the reason is given in one line, with no second
        // message after it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(fs::exists(file("out.png")));
    }
    // Limits met exactly are accepted: 12 pixels against 12, and twice 12 against 24. The second
    // picture starts at x = 4, so the canvas fitted to both is 8 wide.
    EXPECT_EQ(render({small, "--max-pixels", "12"}).width, 4);
    EXPECT_EQ(render({small, small, "--at", "4,0", "--max-pixels", "12,24"}).width, 8);
}

// Pixels of a picture large enough for several bands of the deflater and of the drawing:
// smooth shades, noise and transparent runs, so that every level compresses it differently.
std::vector<Rgba> banded_picture(std::int32_t width, std::int32_t height) {
    std::vector<Rgba> pixels;
    std::uint32_t noise = 12345;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const bool hole = (x / 37 + y / 23) % 3 == 0;
            pixels.push_back(
                    hole ? clear
                         : Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                static_cast<std::uint8_t>(((x + y) / 8 + (noise >> 30)) | 1), 255});
        }
    return pixels;
}

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// pngcheck, where installed (the test install step installs it), reads every chunk and the
// stream's checksum as a second opinion beside libpng's.
void expect_pngcheck_accepts(const fs::path& path) {
    if (std::system("command -v pngcheck > /dev/null") != 0)
        return;
    const std::string command = "pngcheck -q '" + path.string() + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << path;
}

TEST_F(Image_Filter_Host, rejects_bad_input_with_one_line_and_no_output) {
    png_fixtures::write_rgba(file("good.png").string(), 4, 2, holed_red());
    fs::create_directory(file("folder"));
    {
        std::ofstream corrupt(file("corrupt.png"), std::ios::binary);
        const char signature[] = "\x89PNG\r\n\x1a\n";
        corrupt.write(signature, 8);
        corrupt << "this is no chunk at all";
    }
    {
        // A real PNG cut short in its image data.
        const std::string whole = contents(file("good.png"));
        std::ofstream cut(file("truncated.png"), std::ios::binary);
        cut << whole.substr(0, whole.size() - 20);
    }
    {
        // One cut short after some of its bands are drawn, and written, have gone.
        png_fixtures::write_rgba(file("big.png").string(), 2100, 1100, banded_picture(2100, 1100));
        const std::string whole = contents(file("big.png"));
        std::ofstream cut(file("big_truncated.png"), std::ios::binary);
        cut << whole.substr(0, whole.size() * 3 / 5);
        fs::remove(file("big.png"));
    }
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
        bool own_output = false;
    };
    const std::string good = file("good.png").string();
    const Case cases[] = {
            {{file("missing.png").string()}, "cannot open"},
            {{file("corrupt.png").string()}, "cannot read"},
            {{file("truncated.png").string()}, "truncated.png: the file is truncated"},
            // A run that fails after its notes were due says only why it failed: the canvas
            // cuts the image, or the magic colour goes unused, and then it cannot decode it or
            // write the picture.
            {{file("truncated.png").string(), "--at", "-1,-1"},
             "truncated.png: the file is truncated"},
            {{file("truncated.png").string(), "--magic-color", "3"},
             "truncated.png: the file is truncated"},
            {{good, "--at", "-1,-1", "--output", "/dev/full"}, "No space left on device", true},
            {{file("big_truncated.png").string(), "--threads", "3"},
             "big_truncated.png: the file is truncated"},
            {{file("big_truncated.png").string(), "-o", "-"},
             "big_truncated.png: the file is truncated",
             true},
            {{file("folder").string()}, "folder: Is a directory"},
            {{good, "--output", file("out.jpg").string()}, "does not end in .png", true},
            {{good, "--output", file("no/such/folder.png").string()}, "cannot write", true},
            {{good, "--clip", "1,2,3,4"}, "--clip"},
            {{good, "--clip", "1,2,3,4,5,x"}, "--clip"},
            {{good, "--bogus"}, "unknown flag --bogus"},
            {{good, "--size", "0x10"}, "--size"},
            {{good, "--at", "1"}, "--at"},
            {{"--at", "1,1", good}, "--at"},
            {{good, "--use-mask", "maybe"}, "--use-mask"},
            {{good, "--threads", "0"}, "--threads takes a whole number from 1 to 32"},
            {{good, "--compression", "10"}, "--compression takes a whole number from 0 to 9"},
            {{good, "--magic-color"}, "--magic-color needs a value", true},
            {{good, "--module", file("missing.so").string()}, "cannot load the plug-in"},
            // Integer and float limits: refused, never wrapped or negated.
            {{good, "--at", "-2147483648,0"}, "lies too far outside"},
            {{good, "--at", "0,2147483648"}, "--at Y must be an integer"},
            {{good, "--size", "4294967297x1"}, "--size width must be an integer"},
            {{good, "--draw-mode", "-2147483649"}, "--draw-mode must be an integer"},
            {{good, "--magic-color", "99999999999999999999"}, "--magic-color must be an integer"},
            {{good, "--clip", "0,0,1e999,0,0,1"}, "--clip"},
            {{good, "--clip", "0,0,nan,0,0,1"}, "--clip"},
            {{good, "--clip", "0,0,-1000001,0,0,1"}, "--clip"},
            {{good, "--size", "48x32", "--clip", circle_corners(1001, 500), "--clip-budget",
              "0.01"},
             "took over 0.01 s of processor time to tessellate and was stopped"},
            // Names with control characters come out escaped, on one line.
            {{file("new\nline.png").string()}, "new\\x0aline.png"},
            {{file("c1\xc2\x9b\x9b.png").string()}, "c1\\xc2\\x9b\\x9b.png"},
            {{good, "--bo\x1b[2Jgus"}, "unknown flag --bo\\x1b[2Jgus"},
            {{"-", "-"}, "standard input (-) can be read once only"},
            // An empty name is most often a variable never set: said so, not "cannot open :".
            {{""}, "an IMAGE name is empty"},
            {{good, "--module", ""}, "--module needs a file name"},
            {{good, "--clip-file="}, "--clip-file needs a file name"},
            {{good, "--co", "true"},
             "option --co is ambiguous: --color, --color-buffer, --compression"},
            {{"--magic-color", "png"}, "--magic-color png needs a palette PNG"},
            {{good, "--magic-color", "png"}, "--magic-color png needs a palette PNG"},
            {{good, "--stats", "-o", "-"}, "--stats and --output -", true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        std::vector<std::string> arguments = c.arguments;
        if (!c.own_output)
            arguments.insert(arguments.end(), {"--output", file("out.png").string()});
        const std::vector<std::string> before = listing();
        const Host_Run result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("image_filter_host: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(result.out, "");
    }
}

// What stands at the output path decides how it is written: links are followed, devices and
// FIFOs written in place, standard output with "-", and any valid file name works.
TEST_F(Image_Filter_Host, writes_through_what_stands_at_the_output_path) {
    png_fixtures::write_rgba(file("rgba.png").string(), 4, 2, holed_red());
    const std::string image = file("rgba.png").string();
    // With --quiet a successful run has to be silent on standard error, whatever kind of file it
    // writes to.
    const auto writes = [&](const std::string& output) {
        const Host_Run result = run({"--quiet", "--size", "6x4", image, "-o", output});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    };

    fs::create_directory(file("real"));
    // A relative link target is resolved from the link's own folder. The target does not exist at
    // the first write, so a dangling link has to be followed and its target created; the second
    // write finds a file there to replace.
    fs::create_symlink("real/target.png", file("link.png"));
    writes(file("link.png").string());
    EXPECT_TRUE(fs::is_symlink(file("link.png")));
    EXPECT_EQ(png_fixtures::read(file("real/target.png").string()).width, 6);
    writes(file("link.png").string()); // a second time, over the file the link now names
    EXPECT_TRUE(fs::is_symlink(file("link.png")));
    EXPECT_EQ(png_fixtures::read(file("real/target.png").string()).width, 6);

    // 251 letters and the extension make 255 bytes, the longest name common Linux file systems
    // accept. A temporary name made by adding to the output's name would be too long here.
    const std::string longest = std::string(251, 'n') + ".png";
    writes(file(longest).string());
    EXPECT_EQ(png_fixtures::read(file(longest).string()).height, 4);

    writes("/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A device node of one's own, as only root can make (and not in every container): the node
    // stays, its device takes the picture.
    if (mknod(file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        // Character device 1,3 is Linux's null device. Replacing the path by a new file would
        // succeed as well but leave a regular file there, which the next check would notice.
        writes(file("null").string());
        EXPECT_TRUE(fs::is_character_file(file("null")));
    }

    // A socket file is connected to and takes the picture as a stream.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = file("socket").string();
    // sun_path is a small fixed array. Strictly less leaves room for the closing zero that is
    // copied below, and a long temporary path stops the test here instead of running past the
    // array.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Listening before the host starts is what lets it connect at once: the connection waits in
    // the queue until the server thread accepts it.
    ASSERT_EQ(listen(listener, 1), 0);
    std::string received;
    std::thread server([&] {
        const int connection = accept(listener, nullptr, nullptr);
        char buffer[4096];
        // read returns 0 once the host has closed its end, which ends the loop; without that close
        // the join below would wait forever. The connection is tested first because accept may
        // have failed.
        for (ssize_t n; connection >= 0 && (n = read(connection, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
        close(connection);
    });
    writes(socket_path);
    // received is written by the server thread, so it may be read here only after the join.
    server.join();
    close(listener);
    EXPECT_EQ(received.substr(0, 4), "\x89PNG");
    EXPECT_TRUE(fs::is_socket(file("socket")));

    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
    std::string piped;
    // Opening a FIFO for reading waits for a writer, and opening it for writing waits for a
    // reader. The reader needs its own thread, since the test itself is busy waiting for the host.
    std::thread reader([&] { piped = contents(file("fifo")); });
    writes(file("fifo").string());
    reader.join();
    EXPECT_EQ(piped.substr(0, 4), "\x89PNG");
    EXPECT_TRUE(fs::is_fifo(file("fifo")));

    const Host_Run to_stdout =
            run({"--size", "6x4", image, "-o", "-"}, writing_to(file("stdout.png").string()));
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(png_fixtures::read(file("stdout.png").string()).width, 6);

    // Standard output by its /dev name is written through, not replaced by a new file.
    const Host_Run named_stdout = run({"--size", "6x4", image, "-o", "/dev/stdout"},
                                      writing_to(file("named.png").string()));
    EXPECT_EQ(named_stdout.status, 0) << named_stdout.err;
    EXPECT_EQ(png_fixtures::read(file("named.png").string()).width, 6);

    // Opening /dev/full works, but writing to it fails with "No space left on device", so this
    // reaches the error path of the writing itself. The device must still be there afterwards.
    const Host_Run full = run({"--size", "6x4", image, "-o", "/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "image_filter_host: cannot write /dev/full: No space left on device\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(Image_Filter_Host, refuses_outputs_it_must_not_replace_before_drawing) {
    png_fixtures::write_rgba(file("rgba.png").string(), 4, 2, holed_red());
    const std::string image = file("rgba.png").string();
    fs::create_directory(file("folder"));
    {
        std::ofstream locked(file("locked.png"));
        locked << "keep me";
    }
    fs::permissions(file("locked.png"), fs::perms::owner_read | fs::perms::group_read);
    // This link leads to the input picture. As links are followed when writing, accepting it would
    // overwrite the input under another name.
    fs::create_symlink("rgba.png", file("input_link.png"));
    struct Case {
        std::string output;
        const char* message;
    };
    const Case cases[] = {
            {file("folder").string(), "it is a directory"},
            {image, "it is also an input"},
            {file("input_link.png").string(), "it is also an input"},
            {file("locked.png").string(), "it is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::vector<std::string> before = listing();
        // --stats would print before the output is written: nothing may come out.
        const Host_Run result = run({"--stats", image, "-o", c.output});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "image_filter_host: cannot write " + c.output + ": " + c.message + "\n");
        EXPECT_EQ(listing(), before);
    }
    // The loop compares names only, so the contents are checked here: a file emptied or rewritten
    // in place would still have the same name.
    EXPECT_EQ(contents(file("locked.png")), "keep me");
    EXPECT_TRUE(fs::is_directory(file("folder")));
}

TEST_F(Image_Filter_Host, follows_unix_conventions_for_names_streams_and_lines) {
    png_fixtures::write_rgba(file("-x.png").string(), 4, 2, holed_red());
    // After "--" an argument that starts with a dash is a file name. The name is relative and is
    // found because the host runs in the test's folder. With an image but no output given, the
    // host writes filtered.png.
    const Host_Run dashed = run({"--size", "6x4", "--", "-x.png"});
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_EQ(dashed.out, "wrote filtered.png: 6 x 4, true colour\n");

    // "-" stands for a picture on standard input, here redirected from a file, and takes a
    // following --at as a named image does.
    const Host_Run piped =
            run({"--size", "6x4", "--color", "mapped", "-", "--at", "1,1", "-o", "from_stdin.png"},
                reading_from(file("-x.png").string()));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "wrote from_stdin.png: 6 x 4, mapped colour\n");
    EXPECT_TRUE(png_fixtures::read(file("from_stdin.png").string()).palette_file);

    // The name holds an escape character and a control character in UTF-8. The report shows them
    // as \x escapes so that a terminal does not act on them. Without --size the canvas fits the
    // image, hence 4 x 2.
    const Host_Run escaped = run({"-o", "\x1b]0;\xc2\x9b.png", "--", "-x.png"});
    EXPECT_EQ(escaped.status, 0) << escaped.err;
    EXPECT_EQ(escaped.out, "wrote \\x1b]0;\\xc2\\x9b.png: 4 x 2, true colour\n");

    const Host_Run quiet = run({"--quiet", "--size", "6x4", "--", "-x.png"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");

    const Host_Run version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("image_filter_host ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);

    // Both --help and --stats print to standard output. When that cannot be written the run has
    // failed, even though the rest of its work went well, and must say so with status 2.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--size", "6x4", "--stats", "--", "-x.png"}}) {
        SCOPED_TRACE(arguments.front());
        const Host_Run full = run(arguments, writing_to("/dev/full"));
        EXPECT_EQ(full.status, 2);
        EXPECT_EQ(full.err,
                  "image_filter_host: cannot write standard output: No space left on device\n");
    }
}

// Habits a user brings from other tools: shortened options, -V, --stats beside any output but
// standard output, and a replaced file that keeps what ls -l shows of it.
TEST_F(Image_Filter_Host, keeps_the_habits_of_other_unix_tools) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-V"}, {"--vers"}, {"--version"}}) {
        const Host_Run version = run(arguments);
        EXPECT_EQ(version.status, 0) << arguments.front();
        EXPECT_EQ(version.out.rfind("image_filter_host ", 0), 0u) << arguments.front();
    }
    EXPECT_EQ(run({"--he"}).out, run({"--help"}).out);

    png_fixtures::write_rgba(file("in.png").string(), 4, 2, holed_red());
    // Standard output and the picture both on /dev/null harm nothing; "-" would mix them.
    const Host_Run nowhere =
            run({"in.png", "--stats", "-q", "-o", "/dev/null"}, writing_to("/dev/null"));
    EXPECT_EQ(nowhere.status, 0) << nowhere.err;

    png_fixtures::write_rgba(file("out.png").string(), 1, 1, {red});
    ASSERT_EQ(chmod(file("out.png").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(file("out.png").c_str(), 1234, 5678), 0);
    }
    fs::create_hard_link(file("out.png"), file("other.png"));
    const std::string before = contents(file("other.png"));
    const Host_Run replaced = run({"in.png", "-o", "out.png"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    struct stat out {};
    ASSERT_EQ(stat(file("out.png").c_str(), &out), 0);
    EXPECT_EQ(out.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(out.st_uid, 1234u);
        EXPECT_EQ(out.st_gid, 5678u);
    }
    // Replaced, not written through: the other name keeps the old picture.
    EXPECT_EQ(out.st_nlink, 1u);
    EXPECT_EQ(contents(file("other.png")), before);
    EXPECT_EQ(png_fixtures::read(file("out.png").string()).width, 4);
}

// A run that fails at its very end, or is killed by a signal, leaves the file it was to replace
// as it was and no temporary file beside it.
TEST_F(Image_Filter_Host, replaces_nothing_unless_the_whole_run_succeeds) {
    // Noise, so that its picture passes the file size limit below however well it compresses.
    std::vector<Rgba> noise(128 * 128);
    std::uint32_t state = 1;
    for (Rgba& pixel : noise) {
        state = state * 1664525u + 1013904223u;
        pixel = {static_cast<std::uint8_t>(state >> 24), static_cast<std::uint8_t>(state >> 16),
                 static_cast<std::uint8_t>(state >> 8), 255};
    }
    png_fixtures::write_rgba(file("ok.png").string(), 128, 128, noise);
    {
        std::ofstream keep(file("keep.png"));
        keep << "keep me";
    }
    const auto file_size_limit = [](bool ignore_the_signal) {
        return [ignore_the_signal] {
            const rlimit limit = {16384, 16384};
            setrlimit(RLIMIT_FSIZE, &limit);
            if (ignore_the_signal)
                signal(SIGXFSZ, SIG_IGN);
        };
    };
    struct Case {
        const char* what;
        Streams streams;
        int status;
        std::string message;
    };
    Streams file_size_killed;
    file_size_killed.before_start = file_size_limit(false);
    Streams file_too_large;
    file_too_large.before_start = file_size_limit(true);
    // Not a file the host opens, the temporary one least of all, may take the closed number.
    Streams closed_output;
    closed_output.before_start = [] { close(STDOUT_FILENO); };
    // Standard output a pipe that nobody reads: the "wrote" line ends the run by SIGPIPE.
    Streams broken_pipe;
    broken_pipe.before_start = [] {
        int ends[2];
        if (pipe(ends) == 0) {
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
        }
    };
    const Case cases[] = {
            // The picture is complete, but the line that reports it cannot be written.
            {"standard output full", writing_to("/dev/full"), 2,
             "image_filter_host: cannot write standard output: No space left on device\n"},
            {"standard output closed", closed_output, 2,
             "image_filter_host: cannot write standard output: Bad file descriptor\n"},
            {"file size limit, its signal ignored", file_too_large, 2,
             "image_filter_host: cannot write keep.png: File too large\n"},
            {"file size limit", file_size_killed, 128 + SIGXFSZ, ""},
            {"broken pipe", broken_pipe, 141, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> before = listing();
        const Host_Run result = run({"ok.png", "-o", "keep.png"}, c.streams);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(contents(file("keep.png")), "keep me");
    }
}

TEST_F(Image_Filter_Host, removes_its_temporary_file_when_interrupted) {
    png_fixtures::write_rgba(file("ok.png").string(), 4, 2, holed_red());
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        // Standard output is a pipe already full, so the host stops on its "wrote" line with
        // the picture in its temporary file until the signal comes.
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        // Without O_NONBLOCK the loop that fills the pipe would block on a full pipe, as nobody
        // reads from it. With it, the write returns -1 and the loop ends.
        fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'x');
        while (write(pipe_ends[1], block.data(), block.size()) > 0) {
        }
        // The flag belongs to the open pipe and is shared with the copy the host inherits. It has
        // to be cleared, or the host's write would fail at once instead of waiting for the signal.
        fcntl(pipe_ends[1], F_SETFL, 0);
        Streams streams;
        streams.before_start = [&] { dup2(pipe_ends[1], 1); };
        const std::vector<std::string> before = listing();
        const pid_t host = start({"ok.png", "-o", "new.png"}, streams);
        bool temporary_seen = false;
        // Looks up to 1,000 times with 10 ms between, so it gives up after about ten seconds. The
        // temporary file may be seen before the picture is complete; cleaning up has to work at
        // that moment as well.
        for (int wait = 0; wait < 1000 && !temporary_seen; ++wait) {
            for (const std::string& name : listing())
                temporary_seen |= name.starts_with(".image_filter_host-");
            if (!temporary_seen)
                usleep(10000);
        }
        EXPECT_TRUE(temporary_seen);
        // Sent even if no temporary file was seen: a host stuck on the full pipe would otherwise
        // keep finish() waiting forever.
        kill(host, signal_number);
        const Host_Run result = finish(host);
        // The reading end stays open until the host has ended. Closing it sooner would make the
        // blocked write fail with a broken pipe and end the run for a different reason than the
        // signal under test.
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        EXPECT_EQ(result.status, 128 + signal_number);
        EXPECT_EQ(listing(), before);
    }
}

// Whatever name reaches an input, a link, /dev/stdout or a descriptor opened with 1<>, the
// input is not written over.
TEST_F(Image_Filter_Host, refuses_to_write_over_an_input_through_any_name) {
    png_fixtures::write_rgba(file("in.png").string(), 4, 2, holed_red());
    const std::string original = contents(file("in.png"));
    Streams in_place = writing_to(file("in.png").string());
    // Without this, start() would truncate in.png as it opens it, and the input would be lost
    // before the host had a chance to refuse.
    in_place.out_in_place = true;
    struct Case {
        std::vector<std::string> arguments;
        Streams streams;
        const char* message;
    };
    // In none of these cases does the same name appear twice on the command line: the input is
    // tied to the output only by being the same file underneath, opened by the test as standard
    // output or standard input.
    const Case cases[] = {
            {{"in.png", "-o", "/dev/stdout"},
             in_place,
             "cannot write /dev/stdout: it is also an input"},
            {{"in.png", "-o", "-"}, in_place, "cannot write -: it is also an input"},
            {{"-", "-o", "in.png"},
             reading_from(file("in.png").string()),
             "cannot write in.png: it is also an input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Host_Run result = run(c.arguments, c.streams);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, std::string("image_filter_host: ") + c.message + "\n");
        EXPECT_EQ(contents(file("in.png")), original);
    }
}

// An RGBA PNG in seven interlaced passes, which libpng's simplified API does not write.
void write_interlaced_rgba(const fs::path& path,
                           std::int32_t width,
                           std::int32_t height,
                           std::vector<Rgba> pixels) {
    // Fatal assertions return from this function only, so if the file cannot be opened the calling
    // test goes on and fails at its first run of the host.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng takes a table of pointers to rows it may modify, which is why the pixels are passed
    // by value. The cast relies on Rgba being four consecutive bytes in the order red, green,
    // blue, alpha.
    std::vector<png_bytep> rows;
    for (std::int32_t y = 0; y < height; ++y)
        rows.push_back(reinterpret_cast<png_bytep>(&pixels[static_cast<std::size_t>(y * width)]));
    // libpng reports an error by jumping back to this point, where setjmp then returns a value
    // other than 0. The table of rows is built before it, so no vector is being changed when such
    // a jump happens, and both paths go on to the cleanup below.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Given the whole picture, png_write_image goes through the seven passes by itself;
        // writing row by row would need a loop over the passes.
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    } else {
        ADD_FAILURE() << "libpng could not write " << path;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

// Only the part inside the canvas is decoded, as its own picture: every pixel of it must come
// from its place in the file, rows read one by one or, interlaced, all at once.
TEST_F(Image_Filter_Host, draws_the_part_of_a_picture_that_the_canvas_holds) {
    constexpr std::int32_t width = 9;
    constexpr std::int32_t height = 7;
    // The colour tells the place: red is 20 times the column, at most 160, and green 30 times the
    // row, at most 180. Both fit a byte, and no two pixels are equal, so a picture shifted by one
    // row or column cannot pass.
    const auto source = [](std::int32_t x, std::int32_t y) {
        return Rgba{static_cast<std::uint8_t>(20 * x), static_cast<std::uint8_t>(30 * y), 100, 255};
    };
    std::vector<Rgba> pixels;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            pixels.push_back(source(x, y));
    png_fixtures::write_rgba(file("plain.png").string(), width, height, pixels);
    write_interlaced_rgba(file("interlaced.png"), width, height, pixels);
    struct Case {
        VX_Int_XY at;
        std::int32_t side;
    };
    // At -3,-2 the 4 x 4 canvas holds columns 3 to 6 and rows 2 to 5, all from within the picture.
    // At 2,1 the 5 x 5 canvas keeps a margin on the left and top and cuts the right and bottom. At
    // -8,-5 only the picture's last column is left, in its last two rows, so two pixels of nine
    // are drawn.
    for (const char* name : {"plain.png", "interlaced.png"})
        for (const Case& c : {Case{{-3, -2}, 4}, Case{{2, 1}, 5}, Case{{-8, -5}, 3}}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(c.at.x) + "," +
                         std::to_string(c.at.y));
            const std::string size = std::to_string(c.side) + "x" + std::to_string(c.side);
            // The canvas says what it cuts; that note is the only line.
            const Host_Run result =
                    run({"--size", size, "--background", "000080", file(name).string(), "--at",
                         std::to_string(c.at.x) + "," + std::to_string(c.at.y), "-q", "-o",
                         file("out.png").string()});
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            const png_fixtures::Picture out = png_fixtures::read(file("out.png").string());
            ASSERT_EQ(out.width, c.side);
            for (std::int32_t y = 0; y < c.side; ++y)
                for (std::int32_t x = 0; x < c.side; ++x) {
                    // Turns a canvas position into one in the file: with the picture at -3, canvas
                    // column 0 shows file column 3. A position beyond the picture on any side must
                    // show the background.
                    const std::int32_t sx = x - c.at.x;
                    const std::int32_t sy = y - c.at.y;
                    const bool inside = sx >= 0 && sx < width && sy >= 0 && sy < height;
                    EXPECT_EQ(out.at(x, y), inside ? source(sx, sy) : background) << x << "," << y;
                }
        }
}

TEST_F(Image_Filter_Host,
       writes_the_same_pixels_at_every_level_and_the_same_bytes_for_every_thread_count) {
    // 2100 columns: a band of the deflater is 83 rows, and an image band 499 rows, so both
    // split the picture; the second image, drawn after the first, changes rows the first has
    // already left, so that the writing must wait for it.
    constexpr std::int32_t width = 2100;
    constexpr std::int32_t height = 1100;
    png_fixtures::write_rgba(file("big.png").string(), width, height,
                             banded_picture(width, height));
    png_fixtures::write_rgba(file("red.png").string(), 4, 2, std::vector<Rgba>(8, red));
    png_fixtures::write_indexed(file("indexed.png").string(), 3, 1, {0, 1, 2},
                                {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}});
    for (const char* color : {"true", "mapped"}) {
        SCOPED_TRACE(color);
        const std::vector<std::string> scene = {"--background",
                                                "000080",
                                                "--color",
                                                color,
                                                file("big.png").string(),
                                                file("red.png").string(),
                                                "--at",
                                                "7,3",
                                                file("indexed.png").string(),
                                                "--at",
                                                "2000,1090"};
        const fs::path reference = file("reference.png");
        std::vector<std::string> arguments = scene;
        arguments.insert(arguments.end(),
                         {"--compression", "6", "--threads", "1", "-q", "-o", reference.string()});
        ASSERT_EQ(run(arguments).status, 0);
        expect_pngcheck_accepts(reference);
        const png_fixtures::Picture expected = png_fixtures::read(reference.string());
        ASSERT_EQ(expected.width, width);
        EXPECT_EQ(expected.at(8, 4), red);
        EXPECT_EQ(expected.at(2001, 1090), (Rgba{0, 255, 0, 255}));
        for (const int level : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
            SCOPED_TRACE("level " + std::to_string(level));
            std::string first;
            for (const char* threads : {"1", "4"}) {
                SCOPED_TRACE(std::string("threads ") + threads);
                arguments = scene;
                arguments.insert(arguments.end(),
                                 {"--compression", std::to_string(level), "--threads", threads});
                const png_fixtures::Picture written = render(arguments);
                EXPECT_TRUE(written.pixels == expected.pixels);
                const std::string bytes = bytes_of(file("out.png"));
                if (first.empty()) {
                    first = bytes;
                    expect_pngcheck_accepts(file("out.png"));
                }
                EXPECT_TRUE(bytes == first);
            }
        }
        // Standard output is written once everything is drawn, not while it is: the same bytes.
        arguments = scene;
        arguments.insert(arguments.end(), {"-o", "-"});
        const Host_Run piped = run(arguments);
        ASSERT_EQ(piped.status, 0) << piped.err;
        arguments = scene;
        const png_fixtures::Picture written = render(arguments);
        EXPECT_TRUE(piped.out == bytes_of(file("out.png")));
    }
}

TEST_F(Image_Filter_Host, counts_stored_pixels_of_an_image_drawn_in_bands) {
    constexpr std::int32_t width = 2100;
    constexpr std::int32_t height = 1100;
    const std::vector<Rgba> pixels = banded_picture(width, height);
    png_fixtures::write_rgba(file("big.png").string(), width, height, pixels);
    const std::int64_t opaque = std::count_if(pixels.begin(), pixels.end(),
                                              [](const Rgba& pixel) { return pixel.alpha != 0; });
    const Host_Run result = run({"--background", "000080", file("big.png").string(), "--stats",
                                 "-q", "-o", file("out.png").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // Three bands of rows, each one call; no pixel of the shades is the background's colour.
    EXPECT_NE(result.out.find("filtered calls:   3 32-bit"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("pixels stored:    " + std::to_string(opaque) + "\n"),
              std::string::npos)
            << result.out;
}

TEST_F(Image_Filter_Host, fits_the_canvas_to_the_images_and_says_what_it_cuts) {
    png_fixtures::write_rgba(file("red.png").string(), 4, 2, std::vector<Rgba>(8, red));
    struct Case {
        std::vector<std::string> arguments;
        std::int32_t width;
        std::int32_t height;
        std::string notes;
    };
    // Without --size the canvas reaches to the furthest right and bottom edges: pictures 4 x 2 at
    // 1,1 and 3,0 end at 5,3 and 7,2, which gives 7 x 3. At -1,0 only three columns are left. In
    // the last case --at belongs to the first picture, while the second is drawn in full and needs
    // no note.
    const Case cases[] = {
            {{"red.png", "--at", "1,1", "red.png", "--at", "3,0"}, 7, 3, ""},
            // A window has no negative coordinates: what lies left of or above it is cut.
            {{"red.png", "--at", "-1,0"},
             3,
             2,
             "image_filter_host: note: red.png (4 x 2 at -1,0) is cut by the 3 x 2 canvas\n"},
            {{"red.png", "--size", "5x5", "--at", "3,4"},
             5,
             5,
             "image_filter_host: note: red.png (4 x 2 at 3,4) is cut by the 5 x 5 canvas\n"},
            {{"red.png", "--at", "9,9", "red.png", "--size", "5x5"},
             5,
             5,
             "image_filter_host: note: red.png (4 x 2 at 9,9) lies outside the 5 x 5 canvas: "
             "none of it is drawn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-q", "-o", "out.png"});
        const Host_Run result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        // The whole of standard error is compared, so an empty string demands silence. The notes
        // have to come in spite of -q.
        EXPECT_EQ(result.err, c.notes);
        const png_fixtures::Picture out = png_fixtures::read(file("out.png").string());
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
    }
}

// An output that would mislead is refused before anything is drawn: PNG data under another
// extension (unless asked for), or binary data on a terminal.
TEST_F(Image_Filter_Host, refuses_outputs_that_would_mislead) {
    png_fixtures::write_rgba(file("ok.png").string(), 4, 2, holed_red());
    // ".png" alone is a hidden file without an extension, and "out.png.txt" has .png in the middle
    // only; both count as not ending in .png.
    for (const char* name : {"out.jpg", "out", ".png", "out.png.txt"}) {
        SCOPED_TRACE(name);
        const Host_Run refused = run({"ok.png", "-o", name});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, std::string("image_filter_host: cannot write ") + name +
                                       ": the name does not end in .png (--any-name writes PNG "
                                       "data under it all the same)\n");
        EXPECT_FALSE(fs::exists(file(name)));
    }
    // The extension is accepted in capitals too, and --any-name lifts the rule. The second element
    // of each list is the output name, which the checks below use.
    for (const std::vector<std::string>& accepted :
         {std::vector<std::string>{"-o", "OUT.PNG"}, {"-o", "out.jpg", "--any-name"}}) {
        SCOPED_TRACE(accepted[1]);
        std::vector<std::string> arguments = {"-q", "ok.png"};
        arguments.insert(arguments.end(), accepted.begin(), accepted.end());
        const Host_Run result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(png_fixtures::read(file(accepted[1]).string()).width, 4);
    }

    // A pseudoterminal stands in for a real one. O_NOCTTY keeps it from becoming the test
    // program's controlling terminal, and its device cannot be opened by the host's side until
    // grantpt and unlockpt have been called.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string device = ptsname(terminal);
    for (const char* output : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(output);
        const Host_Run result = run({"ok.png", "-o", output}, writing_to(device));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "image_filter_host: will not write a PNG to the terminal; redirect "
                              "standard output or name a file with --output\n");
    }
    // Without O_NONBLOCK the read could wait forever for data that must not come. It returns -1 if
    // nothing is there or the other side is closed, so only a positive count means that something
    // reached the terminal.
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    char byte;
    EXPECT_LE(read(terminal, &byte, 1), 0) << "the terminal received data";
    close(terminal);
}

TEST_F(Image_Filter_Host, takes_the_magic_color_from_the_palette_transparency) {
    std::vector<Rgba> palette(256, {90, 90, 90, 255});
    palette[1] = red;
    palette[3] = {0, 0, 0, 0};
    palette[4] = {0, 0, 0, 255}; // every file has the same colours, only their alphas differ
    palette[7] = background;
    png_fixtures::write_indexed(file("sprite.png").string(), 4, 2, {3, 1, 1, 1, 3, 1, 1, 3},
                                palette);
    // One palette is changed step by step, and each file gets it as it stands, so the order of
    // these lines matters. sprite.png marks index 3 transparent, two.png both 3 and 4, other.png
    // only 4, and opaque.png none.
    palette[4] = {0, 0, 0, 0};
    png_fixtures::write_indexed(file("two.png").string(), 4, 2, {3, 1, 1, 1, 4, 1, 1, 3}, palette);
    palette[3] = {0, 0, 0, 255};
    png_fixtures::write_indexed(file("other.png").string(), 4, 2, {4, 1, 1, 1, 4, 1, 1, 4},
                                palette);
    palette[4] = {0, 0, 0, 255};
    png_fixtures::write_indexed(file("opaque.png").string(), 4, 2, {4, 1, 1, 1, 4, 1, 1, 4},
                                palette);

    const png_fixtures::Picture out =
            render({"--size", "6x4", "--background", "000080", "--color", "mapped", "--magic-color",
                    "png", file("sprite.png").string(), "--at", "1,1"});
    ASSERT_EQ(out.width, 6);
    // The sprite sits at 1,1 and its pixels of index 3 let the background through: column 1 in
    // both rows and column 4 in the lower one.
    const char* expected[4] = {"......", "..###.", "..##..", "......"};
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(out.at(x, y), expected[y][x] == '#' ? red : background) << x << "," << y;

    struct Case {
        std::vector<std::string> images;
        const char* message;
    };
    // "png" needs exactly one fully transparent index per picture, and the same one in all of
    // them, since there is one magic colour for the whole run. The last case has two pictures that
    // are fine alone and disagree together.
    const Case cases[] = {
            {{"two.png"}, "two.png marks 2 palette indices fully transparent"},
            {{"opaque.png"}, "opaque.png marks 0 palette indices fully transparent"},
            {{"sprite.png", "other.png"},
             "other.png marks index 4 transparent, an earlier image "
             "index 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = {"--color", "mapped", "--magic-color", "png"};
        arguments.insert(arguments.end(), c.images.begin(), c.images.end());
        const Host_Run result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }

    // Without --color mapped the flag has no effect. That is no error: the run succeeds and says
    // so in a single line.
    const Host_Run true_color =
            run({"--size", "6x4", "--magic-color", "3", file("sprite.png").string()});
    EXPECT_EQ(true_color.status, 0) << true_color.err;
    EXPECT_NE(true_color.err.find("\"Magic Color\" acts in mapped colour only"), std::string::npos)
            << true_color.err;
    EXPECT_EQ(std::count(true_color.err.begin(), true_color.err.end(), '\n'), 1);
}

// --help is for users: every flag, in lines that fit a terminal, none of the host's own terms
// (those are the manual page's), and asked for, it wins over anything else on the line.
TEST_F(Image_Filter_Host, help_describes_every_flag_in_plain_words) {
    const Host_Run result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const char* flag : {"--at",
                             "--triangles",
                             "--output",
                             "--size",
                             "--background",
                             "--color ",
                             "--color-buffer",
                             "--magic-color",
                             "--use-mask",
                             "--intercept-textures",
                             "--draw-mode",
                             "--hatch",
                             "--clip",
                             "--module",
                             "--stats",
                             "--help",
                             "--version",
                             "--quiet",
                             "--any-name",
                             "--magic-color png",
                             "--compression",
                             "--threads",
                             "--"})
        EXPECT_NE(result.out.find(flag), std::string::npos) << flag;
    // What the help promises, whatever line breaks the wrapping puts in.
    std::string words;
    for (const char c : result.out)
        if (!(c == ' ' || c == '\n') || (!words.empty() && words.back() != ' '))
            words += c == '\n' ? ' ' : c;
    EXPECT_NE(words.find("Partly transparent pixels (alpha 1 to 254) are drawn opaque"),
              std::string::npos);
    EXPECT_NE(words.find("a FILE with other hard links is replaced, not written through"),
              std::string::npos);
    // Every exit status the README gives: 0, 2, and death by a signal, as a shell reports it.
    for (const char* status : {"0 when the picture was written", "2 when", "128 plus", "141"})
        EXPECT_NE(words.find(status), std::string::npos) << status;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 79u) << line;
    for (const char* internal : {"VX_", "action", "device row", "Draw_DCI", "\"Color Buffer\""})
        EXPECT_EQ(result.out.find(internal), std::string::npos) << internal;

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help", "--size", "0x0"},
          {"--bogus", "-h"},
          {"--output", "-", "--stats", "--help"}}) {
        SCOPED_TRACE(arguments.front());
        const Host_Run helped = run(arguments);
        EXPECT_EQ(helped.status, 0);
        EXPECT_EQ(helped.out, result.out);
        EXPECT_EQ(helped.err, "");
    }
    // After -- it is a file name like any other.
    const Host_Run named = run({"--", "--help"});
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err, "image_filter_host: cannot open --help: No such file or directory\n");
}

} // namespace
