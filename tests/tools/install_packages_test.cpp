// tools/install_packages.sh on a machine where the caller is not root and there is no sudo: it
// must name what is missing in one line and stop with status 2, not fail on a missing command.
// It runs with a PATH of its own, where id and dpkg-query are stand-ins.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_script(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

TEST(Install_Packages, names_missing_packages_without_root_or_sudo) {
    std::string pattern = (fs::temp_directory_path() / "install_packages_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path bin = folder / "bin";
    fs::create_directory(bin);
    write_script(bin / "id", "echo 1000");
    // Only "present" counts as installed.
    write_script(bin / "dpkg-query", "for last; do :; done\n"
                                     "[ \"$last\" = present ] && printf 'install ok installed'\n"
                                     "exit 0");
    for (const char* tool : {"grep", "sh"})
        fs::create_symlink(fs::path("/bin") / tool, bin / tool);

    const std::string script = std::string(IMAGE_FILTER_SOURCE_DIR) + "/tools/install_packages.sh";
    struct Case {
        const char* packages;
        int status;
        const char* message;
    };
    const Case cases[] = {
            {"present", 0, ""},
            {"present first-missing second-missing", 2,
             "not root and no sudo: install these Debian packages first: first-missing "
             "second-missing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packages);
        const std::string line = "env PATH='" + bin.string() + "' /bin/bash '" + script + "' " +
                                 c.packages + " 2>'" + (folder / "err.txt").string() + "'";
        const int status = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string err = contents(folder / "err.txt");
        EXPECT_EQ(err.empty() ? "" : err.substr(err.find(": ") + 2), c.message) << err;
    }
    fs::remove_all(folder);
}

} // namespace
