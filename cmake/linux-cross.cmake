# Cross build for Linux on another processor with Debian's cross compilers (g++-TRIPLET), for
# CROSS_TRIPLET: aarch64-linux-gnu (arm64), arm-linux-gnueabihf (armhf) or i686-linux-gnu
# (i386). The programs link the target's C library, which the cross compiler's packages keep
# under /usr/TRIPLET, and the tests run them under qemu-user (qemu-user-static) with that folder
# as their root for libraries.
set(CMAKE_SYSTEM_NAME Linux)
# The compiler checks' own projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_TRIPLET)

if(CROSS_TRIPLET STREQUAL aarch64-linux-gnu)
    set(CMAKE_SYSTEM_PROCESSOR aarch64)
    set(DEBIAN_ARCHITECTURE arm64)
    set(qemu qemu-aarch64-static)
elseif(CROSS_TRIPLET STREQUAL arm-linux-gnueabihf)
    set(CMAKE_SYSTEM_PROCESSOR armv7l)
    set(DEBIAN_ARCHITECTURE armhf)
    set(qemu qemu-arm-static)
elseif(CROSS_TRIPLET STREQUAL i686-linux-gnu)
    set(CMAKE_SYSTEM_PROCESSOR i686)
    set(DEBIAN_ARCHITECTURE i386)
    set(qemu qemu-i386-static)
else()
    message(FATAL_ERROR "CROSS_TRIPLET is '${CROSS_TRIPLET}', none of those this build knows")
endif()

set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QEMU ${qemu})
if(QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU} -L /usr/${CROSS_TRIPLET})
endif()
