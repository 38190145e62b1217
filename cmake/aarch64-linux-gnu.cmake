# Cross build for 64-bit Arm Linux with Debian's cross compiler. The target's libraries come
# from Debian's multiarch packages (libpng-dev:arm64 and the like), which lie in the usual
# prefixes under lib/aarch64-linux-gnu, so no sysroot is needed; naming the library
# architecture keeps every search to those folders. Test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The multiarch loader and libraries sit where the target's loader looks for them, so qemu needs
# no prefix of its own. An absolute path, because the tests that start the command-line host
# exec the emulator themselves.
find_program(IMAGE_FILTER_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${IMAGE_FILTER_QEMU_AARCH64})
