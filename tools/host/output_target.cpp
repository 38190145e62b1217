#include "output_target.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// A socket cannot be opened by name; connected to, it takes the picture as a stream.
int connect_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor >= 0 &&
        connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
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
        // /dev/stdout and its kin name a descriptor the caller opened, with its own offset and
        // append mode: written through it, never replaced by a new file.
        struct stat out;
        if ((name.starts_with("/dev/") || name.starts_with("/proc/")) &&
            fstat(STDOUT_FILENO, &out) == 0 && same_file(status, out)) {
            target.kind = Output_Target::Kind::standard_output;
            return target;
        }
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
        const std::string name = target.name == "-" ? "standard output" : target.name;
        const int copy = dup(STDOUT_FILENO);
        if (copy < 0)
            fail(name, std::strerror(errno));
        write_to_descriptor(copy, name, picture);
        return;
    }
    case Output_Target::Kind::write_in_place: {
        struct stat status;
        const bool socket_file =
                stat(target.path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
        const int descriptor = socket_file
                                       ? connect_socket(target.path)
                                       : open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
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
