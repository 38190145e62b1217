#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"

// Clip regions too large for one argument, in a text form a user writes by hand or exports:
//
//     # a square with a diamond-shaped hole
//     10,10  90,10  90,90  10,90
//
//     50,20 80,50
//     50,80 20,50
//
// Numbers come in X,Y pairs, separated by spaces, tabs, commas or line ends, as many corners
// to a line as suits; an empty line (or one of spaces only) ends a contour, so contours are
// paragraphs. # starts a comment to the end of its line; a line holding only a comment is
// neither a corner nor an end. Coordinates are those of --clip, within +-1000000.

// What one file may hold, checked while it is read so that no file (or endless pipe) makes
// the reading itself large: the bytes before anything is parsed, the corners as they come.
inline constexpr std::int64_t max_clip_file_bytes = std::int64_t{64} << 20;
inline constexpr std::int64_t max_clip_file_corners = 2'000'000;

// The contours of text, read in one pass. Throws Input_Error "NAME:LINE:COLUMN: what" at the
// first thing it cannot take (columns count bytes from 1), and for a file with no contour.
std::vector<Contour> parse_clip_text(std::string_view text, const std::string& name);

// Reads path ("-": standard input) whole, within max_clip_file_bytes, and parses it. Throws
// Input_Error naming the file when it cannot be read or is too large.
std::vector<Contour> read_clip_file(const std::string& path);

// Appends the contours of every --clip-file to arguments.clip, after those of --clip.
void take_clip_files(Arguments& arguments);
