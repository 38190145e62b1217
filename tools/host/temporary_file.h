#pragma once

#include <string>

// A file made beside the one it is to replace, that does not outlive the run unless renamed
// over it: destroyed, or on a signal that ends the program (interrupt, terminate, hang-up,
// quit, a broken pipe, the file size limit), it is removed first. A signal then ends the
// program as it would have, so a shell still sees the program killed by it. Only one exists at
// a time; signals ignored when the program started stay ignored.
class Temporary_File {
public:
    // Throws Input_Error, naming the output, when the file cannot be made in folder.
    Temporary_File(const std::string& folder, const std::string& output_name);
    ~Temporary_File();
    Temporary_File(const Temporary_File&) = delete;
    Temporary_File& operator=(const Temporary_File&) = delete;

    int descriptor() const { return descriptor_; }

    // Renames the file over path; afterwards nothing removes it. Throws Input_Error, naming
    // the output, when the rename fails: the file is then removed as on destruction.
    void rename_over(const std::string& path);

private:
    std::string output_name_;
    int descriptor_ = -1;
};
