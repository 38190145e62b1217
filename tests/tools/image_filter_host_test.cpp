// End to end through the command-line host: fixtures are written as PNG files, the host runs as
// a separate process on them, and its output file, messages and exit status are checked.
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/tools/png_fixtures.h"

namespace {

using png_fixtures::Rgba;
namespace fs = std::filesystem;

constexpr Rgba background = {0, 0, 128, 255}; // --background 000080
constexpr Rgba red = {255, 0, 0, 255};
constexpr Rgba clear = {0, 0, 0, 0};

struct Host_Run {
    int status = -1;
    std::string out;
    std::string err;
};

std::string contents(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class Image_Filter_Host : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(IMAGE_FILTER_HOST_PATH).empty())
            GTEST_SKIP() << "the command-line host is not built";
        std::string pattern =
                (fs::temp_directory_path() / "image_filter_host_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }

    void TearDown() override {
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    fs::path file(const std::string& name) const { return folder_ / name; }

    // Runs the host with the plug-in named explicitly and the given arguments, through the
    // emulator when the suite is cross-built.
    Host_Run run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all = {IMAGE_FILTER_HOST_LAUNCHER IMAGE_FILTER_HOST_PATH,
                                        "--module", IMAGE_FILTER_MODULE_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const fs::path out = file("stdout.txt");
        const fs::path err = file("stderr.txt");
        const pid_t child = fork();
        if (child == 0) {
            const int out_file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err_file = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out_file, 1);
            dup2(err_file, 2);
            if (chdir(folder_.c_str()) != 0)
                _exit(127);
            std::vector<char*> argv;
            for (std::string& argument : all)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        Host_Run result;
        int status = 0;
        waitpid(child, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = contents(out);
        result.err = contents(err);
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    // Runs the host, expecting success, and reads its output.
    png_fixtures::Picture render(std::vector<std::string> arguments) const {
        const fs::path output = file("out.png");
        fs::remove(output);
        arguments.insert(arguments.end(), {"--output", output.string()});
        const Host_Run result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        if (!fs::exists(output))
            return {};
        return png_fixtures::read(output.string());
    }

    // Every file of the folder: a failed run must leave nothing behind, not even a temporary.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

// A 4 x 2 image whose left column and bottom-right pixel are transparent, the rest red.
std::vector<Rgba> holed_red() {
    return {clear, red, red, red, clear, red, red, clear};
}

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
        const char* expected[4] = {"......", ".-###.", ".-##-.", "......"};
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 6; ++x) {
                const Rgba want = expected[y][x] == '#' ? c.opaque : background;
                EXPECT_EQ(out.at(x, y), want) << "at " << x << "," << y;
            }
    }
}

TEST_F(Image_Filter_Host, counts_stored_pixels_with_a_colour_buffer_and_runs_without) {
    png_fixtures::write_rgba(file("rgba.png").string(), 4, 2, holed_red());
    const std::string image = file("rgba.png").string();
    const fs::path output = file("out.png");

    const Host_Run stored = run({"--size", "6x4", "--stats", image, "-o", output.string()});
    EXPECT_EQ(stored.status, 0) << stored.err;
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
    const Rgba inverted = {245, 235, 225, 255};
    png_fixtures::write_rgba(file("flat.png").string(), 32, 32, std::vector<Rgba>(32 * 32, color));
    for (const char* color_buffer : {"on", "off"}) {
        SCOPED_TRACE(color_buffer);
        const png_fixtures::Picture out = render({"--size", "32x32", "--hatch", "--color-buffer",
                                                  color_buffer, file("flat.png").string()});
        ASSERT_EQ(out.width, 32);
        for (std::int32_t y = 0; y < 32; ++y) {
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

TEST_F(Image_Filter_Host, clips_to_a_polygon_with_a_hole) {
    png_fixtures::write_rgba(file("red.png").string(), 40, 40, std::vector<Rgba>(40 * 40, red));
    const std::vector<std::string> clip = {"--clip", "5,5,35,5,35,35,5,35", "--clip",
                                           "15,15,25,15,25,25,15,25"};
    for (const char* color_buffer : {"on", "off"}) {
        SCOPED_TRACE(color_buffer);
        std::vector<std::string> arguments = {"--size",         "40x40",      "--background",
                                              "000080",         "--use-mask", "on",
                                              "--color-buffer", color_buffer, file("red.png")};
        arguments.insert(arguments.end(), clip.begin(), clip.end());
        const png_fixtures::Picture out = render(arguments);
        ASSERT_EQ(out.width, 40);
        struct Probe {
            std::int32_t x, y;
            bool inside;
        };
        const Probe probes[] = {{2, 2, false},   {10, 10, true}, {30, 10, true},  {20, 20, false},
                                {17, 22, false}, {20, 30, true}, {37, 37, false}, {2, 20, false},
                                {10, 30, true},  {30, 30, true}};
        for (const Probe& p : probes)
            EXPECT_EQ(out.at(p.x, p.y), p.inside ? red : background) << p.x << "," << p.y;
    }
}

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
    const Host_Run result = run({});
    EXPECT_EQ(result.status, 0) << result.err;
    const png_fixtures::Picture out = png_fixtures::read(file("showcase.png").string());
    EXPECT_EQ(out.width, 480);
    EXPECT_EQ(out.height, 320);
}

TEST_F(Image_Filter_Host, rejects_bad_input_with_one_line_and_no_output) {
    png_fixtures::write_rgba(file("good.png").string(), 4, 2, holed_red());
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
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
        bool own_output = false;
    };
    const std::string good = file("good.png").string();
    const Case cases[] = {
            {{file("missing.png").string()}, "cannot open"},
            {{file("corrupt.png").string()}, "cannot read"},
            {{file("truncated.png").string()}, "cannot read"},
            {{good, "--output", file("no/such/folder.png").string()}, "cannot write", true},
            {{good, "--clip", "1,2,3,4"}, "--clip"},
            {{good, "--clip", "1,2,3,4,5,x"}, "--clip"},
            {{good, "--bogus"}, "unknown flag --bogus"},
            {{good, "--size", "0x10"}, "--size"},
            {{good, "--at", "1"}, "--at"},
            {{"--at", "1,1", good}, "--at"},
            {{good, "--use-mask", "maybe"}, "--use-mask"},
            {{good, "--magic-color"}, "--magic-color needs a value", true},
            {{good, "--module", file("missing.so").string()}, "cannot load the plug-in"},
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
    }
}

TEST_F(Image_Filter_Host, help_describes_every_flag) {
    const Host_Run result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    for (const char* flag :
         {"--at", "--triangles", "--output", "--size", "--background", "--color ", "--color-buffer",
          "--magic-color", "--use-mask", "--intercept-textures", "--draw-mode", "--hatch", "--clip",
          "--module", "--stats", "--help"})
        EXPECT_NE(result.out.find(flag), std::string::npos) << flag;
}

} // namespace
