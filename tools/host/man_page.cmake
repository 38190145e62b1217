# Reads the command-line host's manual page as man does and fails on any warning of the
# formatter, or when a section that readers look for is missing:
# cmake -DPAGE=image_filter_host.1.gz -DVERSION=x.y.z -P man_page.cmake
set(ENV{MANWIDTH} 80)
execute_process(COMMAND man --warnings -E UTF-8 -l ${PAGE}
    OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man --warnings -l ${PAGE} (status ${status}):\n${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES)
    string(FIND "${text}" "\n${section}\n" at)
    if(at LESS 0)
        message(FATAL_ERROR "${PAGE} has no ${section} section:\n${text}")
    endif()
endforeach()
# The footer carries the version and the date.
if(NOT text MATCHES "image_filter ${VERSION} +[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
    message(FATAL_ERROR "${PAGE} has no version ${VERSION} and date in its footer:\n${text}")
endif()
