# The fuzz entry points' bodies: every source here but the entry points and the plain test that
# runs the bodies. The test program and the fuzz build both compile them, so a body that breaks
# fails the ordinary suite without a fuzzer.
file(GLOB IMAGE_FILTER_FUZZ_BODY_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/*.cpp)
list(FILTER IMAGE_FILTER_FUZZ_BODY_SOURCES EXCLUDE REGEX "_(fuzzer|test)\\.cpp$")
