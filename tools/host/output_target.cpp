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
void write_to_descriptor(int descriptor,
                         const std::string& name,
                         const Picture_Rows& picture,
                         const Png_Settings& settings,
                         Row_Progress& progress) {
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        close(descriptor);
        fail(name, std::strerror(errno));
    }
    try {
        write_png(file, name, picture, settings, progress);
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

// The name says what the file holds: PNG data under out.jpg would be taken for a JPEG by
// whatever opens it next.
bool png_name(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() <= 4)
        return false;
    std::string extension = base.substr(base.size() - 4);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".png";
}

// What is read, by device and inode, so that no name, link or descriptor of an input is
// taken for a new file.
void refuse_inputs(const std::string& name,
                   const struct stat& written,
                   const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        struct stat read;
        const int status = input == "-" ? fstat(STDIN_FILENO, &read) : stat(input.c_str(), &read);
        if (status == 0 && same_file(written, read))
            throw Input_Error("cannot write " + name + ": it is also an input");
    }
}

Output_Target standard_output(const std::string& name, const std::vector<std::string>& inputs) {
    Output_Target target;
    target.kind = Output_Target::Kind::standard_output;
    target.name = name;
    struct stat out;
    if (fstat(STDOUT_FILENO, &out) != 0)
        fail(name == "-" ? "standard output" : name, std::strerror(errno));
    refuse_inputs(name, out, inputs);
    // As compressors do: binary data on a terminal is noise at best, commands at worst.
    if (isatty(STDOUT_FILENO))
        throw Input_Error("will not write a PNG to the terminal; redirect standard output "
                          "or name a file with --output");
    return target;
}

} // namespace

Output_Target
settle_output(const std::string& name, const std::vector<std::string>& inputs, bool any_name) {
    if (name == "-")
        return standard_output(name, inputs);
    Output_Target target;
    target.name = name;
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
            fstat(STDOUT_FILENO, &out) == 0 && same_file(status, out))
            return standard_output(name, inputs);
        if (S_ISDIR(status.st_mode))
            throw Input_Error("cannot write " + name + ": it is a directory");
        refuse_inputs(name, status, inputs);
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
        target.replaces = true;
        target.owner = status.st_uid;
        target.group = status.st_gid;
    }
    if (!any_name && !png_name(name))
        throw Input_Error("cannot write " + name +
                          ": the name does not end in .png (--any-name writes PNG data under it "
                          "all the same)");
    const std::string folder = directory_of(target.path);
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        fail(name, "folder " + folder + ": " + std::strerror(errno));
    return target;
}

bool shares_standard_output(const Output_Target& target) {
    if (target.kind != Output_Target::Kind::standard_output)
        return false;
    struct stat out;
    return target.name == "-" || fstat(STDOUT_FILENO, &out) != 0 || !S_ISCHR(out.st_mode);
}

Written_Output::Written_Output(const Output_Target& target) : target_(target) {
    if (target.kind != Output_Target::Kind::replace_file)
        return;
    file_ = std::make_unique<Temporary_File>(directory_of(target.path), target.name);
    // Only root can give a file away; a user's new file is the user's, as with cp. Owner
    // first: a change of owner clears the set-id bits that the mode then restores.
    if (target.replaces && geteuid() == 0 &&
        fchown(file_->descriptor(), target.owner, target.group) != 0)
        fail(target.name, std::strerror(errno));
    set_permissions(file_->descriptor(), target.mode);
}

void Written_Output::write(const Picture_Rows& picture,
                           const Png_Settings& settings,
                           Row_Progress& progress) {
    const Output_Target& target = target_;
    switch (target.kind) {
    case Output_Target::Kind::standard_output: {
        const std::string name = target.name == "-" ? "standard output" : target.name;
        const int copy = dup(STDOUT_FILENO);
        if (copy < 0)
            fail(name, std::strerror(errno));
        write_to_descriptor(copy, name, picture, settings, progress);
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
        write_to_descriptor(descriptor, target.name, picture, settings, progress);
        return;
    }
    case Output_Target::Kind::replace_file: {
        const int copy = dup(file_->descriptor());
        if (copy < 0)
            fail(target.name, std::strerror(errno));
        write_to_descriptor(copy, target.name, picture, settings, progress);
        if (fsync(file_->descriptor()) != 0)
            fail(target.name, std::strerror(errno));
        return;
    }
    }
}

void Written_Output::put_in_place() {
    if (file_)
        file_->rename_over(target_.path);
}
