#pragma once

// A standard stream the program was started without (">&-") stays unusable, as it was, but its
// descriptor is taken: /dev/null opened the other way round holds it, so that reading standard
// input or writing standard output or error still fails (EBADF), and no file the program opens
// later gets the number 0, 1 or 2, where a message meant for standard output would land in the
// picture being written. Call first thing in main.
void hold_closed_standard_streams();
