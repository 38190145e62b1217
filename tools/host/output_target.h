#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "png_files.h"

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
};

// Throws Input_Error with a one-line message when the output is a directory, one of the inputs,
// a read-only file, in a folder that cannot be written or behind a loop of symbolic links.
Output_Target settle_output(const std::string& name, const std::vector<std::string>& inputs);

// Throws Input_Error when the picture cannot be written; a file being replaced is then left
// as it was.
void write_output(const Output_Target& target, const Picture& picture);
