#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "png_files.h"
#include "png_writer.h"
#include "row_progress.h"
#include "temporary_file.h"

// Where the picture goes, settled before anything is drawn so that an output that cannot be
// written costs no drawing and leaves nothing behind.
struct Output_Target {
    enum class Kind {
        // A regular file, or none yet: written beside it under a temporary name and renamed
        // over it once complete, so the path never holds a partial picture.
        replace_file,
        // A character or block device, FIFO or socket: written in place, as a shell would.
        write_in_place,
        // "-", or a /dev/ or /proc/ name of the descriptor standard output already holds.
        standard_output,
    };

    Kind kind = Kind::replace_file;
    std::string name; // as the user gave it, for messages
    // replace_file: the file at the end of any symbolic links, which is what gets replaced;
    // write_in_place: the name itself, for the kernel to resolve.
    std::string path;
    mode_t mode = 0; // replace_file: the permissions of the file replaced; 0 for a new one
    // replace_file: the owner of the file replaced, which a run as root gives the new one.
    bool replaces = false;
    uid_t owner = 0;
    gid_t group = 0;
};

// Throws Input_Error with a one-line message when the output is a directory, one of the inputs
// (by device and inode, standard input and output included), a read-only file, in a folder
// that cannot be written or behind a loop of symbolic links; when a file's name does not end
// in .png unless any_name; and when standard output, asked for, is a terminal.
Output_Target
settle_output(const std::string& name, const std::vector<std::string>& inputs, bool any_name);

// Whether the picture would go where --stats prints: "-", or another name of standard output
// unless that is a character device (terminals are refused, so /dev/null and its kind), where
// text and picture mixed harm nothing.
bool shares_standard_output(const Output_Target& target);

// A picture written to its target but, for a file being replaced, not yet in place: whatever
// else the run does that can fail is done before put_in_place, and a failure before it leaves
// the file as it was. Devices, FIFOs, sockets and standard output are written at once.
class Written_Output {
public:
    // Makes the temporary file of a file being replaced. Called before any thread of the
    // writing starts: the ending signals are held while the file is made, and only a thread
    // holding them all can make the file and the name its signal handler removes appear
    // together. Throws Input_Error when the file cannot be made.
    explicit Written_Output(const Output_Target& target);

    // Throws Input_Error when the picture cannot be written. Rows are written as progress says
    // they are final; this may run on a thread of its own.
    void write(const Picture_Rows& picture, const Png_Settings& settings, Row_Progress& progress);

    // Throws Input_Error when the file cannot be renamed into place.
    void put_in_place();

private:
    const Output_Target& target_;
    std::unique_ptr<Temporary_File> file_; // replace_file only
};
