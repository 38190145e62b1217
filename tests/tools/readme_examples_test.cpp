// The README's examples are what a new user runs first: each command of its "Filtering your own
// PNG" section must run as written, on the sample pictures the project generates itself.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/tools/png_fixtures.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = IMAGE_FILTER_SOURCE_DIR;

std::string contents(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The commands of the section's first sh block, continuation lines joined, comments left out.
std::vector<std::string> readme_commands() {
    std::istringstream readme(contents(source_dir / "README.md"));
    std::vector<std::string> commands;
    std::string line;
    bool in_section = false;
    bool in_block = false;
    std::string pending;
    while (std::getline(readme, line)) {
        if (line.starts_with("## "))
            in_section = line == "## Filtering your own PNG";
        else if (in_section && line == "```sh")
            in_block = true;
        else if (in_block && line == "```")
            break;
        else if (in_block && !line.starts_with("#") && !line.empty()) {
            if (line.ends_with("\\")) {
                pending += line.substr(0, line.size() - 1);
                continue;
            }
            commands.push_back(pending + line);
            pending.clear();
        }
    }
    return commands;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A program of this build as a shell line starts it: through the emulator when the suite is
// cross-built.
std::string program(const std::string& path) {
    const std::string launcher = IMAGE_FILTER_LAUNCHER;
    return launcher.empty() ? quoted(path) : quoted(launcher) + " " + quoted(path);
}

class Readme_Examples : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(IMAGE_FILTER_HOST_PATH).empty())
            GTEST_SKIP() << "the command-line host is not built";
        std::string pattern = (fs::temp_directory_path() / "readme_examples_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    fs::path folder_;
};

// Run in a folder of their own, whose docs/ is the project's, so that relative names mean what
// they mean at the project root and the outputs land there instead; tools/run_main.sh (which
// would build the release preset) becomes the host of this build. Each command writes a
// picture of its own under filtered/, so that none overwrites another's.
TEST_F(Readme_Examples, every_filtering_command_runs_as_written) {
    fs::create_directory_symlink(source_dir / "docs", folder_ / "docs");
    const std::vector<std::string> commands = readme_commands();
    ASSERT_GE(commands.size(), 8u);
    EXPECT_EQ(commands.front(), "mkdir -p filtered");
    const std::string prefix = "tools/run_main.sh ";
    const std::string host =
            program(IMAGE_FILTER_HOST_PATH) + " --module " + quoted(IMAGE_FILTER_MODULE_PATH) + " ";
    std::set<std::string> written;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const bool runs_the_host = command.starts_with(prefix);
        const std::string line = "cd " + quoted(folder_.string()) + " && { " +
                                 (runs_the_host ? host + command.substr(prefix.size()) : command) +
                                 "; } >out.txt 2>err.txt";
        const int status = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << contents(folder_ / "err.txt");
        EXPECT_EQ(contents(folder_ / "err.txt"), "");
        const std::string out = contents(folder_ / "out.txt");
        if (!runs_the_host || command.find(" -o - ") != std::string::npos)
            continue;
        const std::size_t at = out.find("wrote filtered/");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string name = out.substr(at + 6, out.find(':', at) - at - 6);
        EXPECT_TRUE(written.insert(name).second) << name << " is written twice";
        EXPECT_GT(png_fixtures::read((folder_ / name).string()).width, 0);
    }
    EXPECT_EQ(written.size() + 2, commands.size());
    // The canvas fits the images: the sprite drawn at 40,40.
    EXPECT_EQ(png_fixtures::read((folder_ / "filtered/piped.png").string()).width, 96 + 40);
}

// The committed samples are what the generator makes, pixel for pixel.
TEST_F(Readme_Examples, samples_are_what_the_generator_writes) {
    const std::string line = program(IMAGE_FILTER_EXAMPLES_PATH) + " " + quoted(folder_.string());
    ASSERT_EQ(std::system(line.c_str()), 0);
    for (const char* name : {"photo.png", "sprite.png", "sprite8.png"}) {
        SCOPED_TRACE(name);
        const png_fixtures::Picture made = png_fixtures::read((folder_ / name).string());
        const png_fixtures::Picture kept =
                png_fixtures::read((source_dir / "docs/examples" / name).string());
        EXPECT_EQ(made.width, kept.width);
        EXPECT_EQ(made.height, kept.height);
        EXPECT_EQ(made.palette_file, kept.palette_file);
        EXPECT_TRUE(made.pixels == kept.pixels);
    }
}

} // namespace
