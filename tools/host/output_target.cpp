#include "output_target.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "failure.h"

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& reason) {
    throw Input_Error("cannot write " + name + ": " + reason);
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path at the end of a chain of symbolic links, also when the last one dangles (the new
// file is then made where it points). Followed by hand because realpath needs the end to exist.
std::string follow_links(const std::string& name) {
    std::string path = name;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0)
            fail(name, std::strerror(errno));
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : directory_of(path) + "/" + target;
    }
    fail(name, std::strerror(ELOOP));
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new file gets the permissions a plain create would give; a replaced one keeps its own.
void set_permissions(int descriptor, mode_t mode) {
    if (mode == 0) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(descriptor, mode);
}

// Writes through a stdio stream of its own on a copy of the descriptor, which it closes.
void write_to_descriptor(int descriptor, const std::string& name, const Picture& picture) {
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        close(descriptor);
        fail(name, std::strerror(errno));
    }
    try {
        write_png(file, name, picture);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    if (std::fclose(file) != 0)
        fail(name, std::strerror(errno));
}

void replace_file(const Output_Target& target, const Picture& picture) {
    // A short name of our own in the same folder: the rename stays on one file system, and any
    // name the target may have (up to the longest a folder allows) keeps working.
    std::string temporary = directory_of(target.path) + "/.image_filter_host-XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        fail(target.name, std::strerror(errno));
    set_permissions(descriptor, target.mode);
    try {
        const int copy = dup(descriptor);
        if (copy < 0)
            fail(target.name, std::strerror(errno));
        write_to_descriptor(copy, target.name, picture);
        if (fsync(descriptor) != 0)
            fail(target.name, std::strerror(errno));
        if (std::rename(temporary.c_str(), target.path.c_str()) != 0)
            fail(target.name, std::strerror(errno));
    } catch (...) {
        close(descriptor);
        unlink(temporary.c_str());
        throw;
    }
    close(descriptor);
}

} // namespace

Output_Target settle_output(const std::string& name, const std::vector<std::string>& inputs) {
    Output_Target target;
    target.name = name;
    if (name == "-") {
        target.kind = Output_Target::Kind::standard_output;
        return target;
    }
    struct stat status;
    if (stat(name.c_str(), &status) != 0) {
        if (errno != ENOENT)
            fail(name, std::strerror(errno));
        target.path = follow_links(name);
    } else {
        if (S_ISDIR(status.st_mode))
            throw Input_Error("cannot write " + name + ": it is a directory");
        for (const std::string& input : inputs) {
            struct stat input_status;
            if (input != "-" && stat(input.c_str(), &input_status) == 0 &&
                same_file(status, input_status))
                throw Input_Error("cannot write " + name + ": it is also an input");
        }
        if (!S_ISREG(status.st_mode)) {
            target.kind = Output_Target::Kind::write_in_place;
            target.path = name;
            return target;
        }
        // Root may write anything, so the permission bits are asked as well as access.
        if ((status.st_mode & 0222) == 0 || access(name.c_str(), W_OK) != 0)
            throw Input_Error("cannot write " + name + ": it is read-only");
        target.path = follow_links(name);
        target.mode = status.st_mode & 07777;
    }
    const std::string folder = directory_of(target.path);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        fail(name, "folder " + folder + ": " + std::strerror(errno));
    return target;
}

void write_output(const Output_Target& target, const Picture& picture) {
    switch (target.kind) {
    case Output_Target::Kind::standard_output: {
        const int copy = dup(STDOUT_FILENO);
        if (copy < 0)
            fail("standard output", std::strerror(errno));
        write_to_descriptor(copy, "standard output", picture);
        return;
    }
    case Output_Target::Kind::write_in_place: {
        int descriptor = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        // A socket cannot be opened by name; the usual one is standard output itself.
        struct stat named;
        struct stat out;
        if (descriptor < 0 && errno == ENXIO && stat(target.path.c_str(), &named) == 0 &&
            fstat(STDOUT_FILENO, &out) == 0 && same_file(named, out))
            descriptor = dup(STDOUT_FILENO);
        if (descriptor < 0)
            fail(target.name, std::strerror(errno));
        write_to_descriptor(descriptor, target.name, picture);
        return;
    }
    case Output_Target::Kind::replace_file:
        replace_file(target, picture);
        return;
    }
}
