// Writes the command-line host's manual page, from the same description as its --help.
// Usage: write_man_page OUTPUT DATE VERSION
#include <cstdio>
#include <fstream>

#include "tools/host/help_text.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: write_man_page OUTPUT DATE VERSION\n", stderr);
        return 2;
    }
    std::ofstream page(argv[1], std::ios::binary);
    page << man_page(argv[2], argv[3]);
    page.close();
    if (!page) {
        std::fprintf(stderr, "write_man_page: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
