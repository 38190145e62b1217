#include "standard_streams.h"

#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

void hold_closed_standard_streams() {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(descriptor, F_GETFD) != -1)
            continue;
        // open returns the lowest free number, which is this one: the lower ones are open.
        const int held = open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != descriptor)
            close(held);
    }
}
