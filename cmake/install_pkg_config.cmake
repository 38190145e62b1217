# Run by `cmake --install` (and so by cpack): writes image_filter.pc for the prefix being
# installed to and installs it. The variables are set by the install code that includes this.
configure_file(${IMAGE_FILTER_PC_TEMPLATE} ${IMAGE_FILTER_PC_FOLDER}/image_filter.pc @ONLY)
file(INSTALL ${IMAGE_FILTER_PC_FOLDER}/image_filter.pc
    DESTINATION ${CMAKE_INSTALL_PREFIX}/${IMAGE_FILTER_PC_DESTINATION})
