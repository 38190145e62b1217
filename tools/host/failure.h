#pragma once

#include <stdexcept>
#include <string>

// Anything the user gave that the host cannot use: a bad flag, an unreadable or corrupt file, a
// malformed polygon. main prints the message as one line and exits with status 2, so every such
// path ends the same way and none leaves a partial output file behind.
class Input_Error : public std::runtime_error {
public:
    explicit Input_Error(const std::string& message) : std::runtime_error(message) {}
};
