# Writes the command-line host's man page from its own --help text, so that the two never
# disagree: cmake -DHOST=path/to/image_filter_host -DVERSION=x.y.z -DOUTPUT=file -P man_page.cmake
# A cross-built host runs through LAUNCHER, the emulator (empty natively).
execute_process(COMMAND ${LAUNCHER} ${HOST} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HOST} --help failed: ${status}")
endif()
# roff reads a backslash as an escape and a leading dot or quote as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE ${OUTPUT} ".TH IMAGE_FILTER_HOST 1 \"\" \"image_filter ${VERSION}\"\n"
    ".SH NAME\nimage_filter_host \\- draw PNG images through the image filter plug-in\n"
    ".SH DESCRIPTION\n.nf\n${help}.fi\n")
