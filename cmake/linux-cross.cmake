# Cross build for Linux on another processor with Debian's cross compilers (g++-TRIPLET), for
# CROSS_TRIPLET: aarch64-linux-gnu (arm64), arm-linux-gnueabihf (armhf) or i686-linux-gnu
# (i386). The programs link the target's C library, which the cross compiler's packages keep
# under /usr/TRIPLET, and the tests run them under qemu-user (qemu-user-static) with that folder
# as their root for libraries, on the oldest processor the package is said to run on.
set(CMAKE_SYSTEM_NAME Linux)
# The compiler checks' own projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_TRIPLET)

if(CROSS_TRIPLET STREQUAL aarch64-linux-gnu)
    set(CMAKE_SYSTEM_PROCESSOR aarch64)
    set(DEBIAN_ARCHITECTURE arm64)
    set(qemu qemu-aarch64-static)
    set(oldest_processor cortex-a53) # ARMv8: a Raspberry Pi 3 or Zero 2 W
elseif(CROSS_TRIPLET STREQUAL arm-linux-gnueabihf)
    set(CMAKE_SYSTEM_PROCESSOR armv7l)
    set(DEBIAN_ARCHITECTURE armhf)
    set(qemu qemu-arm-static)
    # Debian's armhf is ARMv7 (Thumb-2, VFPv3), down to its start-up files and libgcc: a
    # Raspberry Pi 2. The Pi 1 and Zero are ARMv6, on which its programs die of SIGILL.
    set(oldest_processor cortex-a7)
elseif(CROSS_TRIPLET STREQUAL i686-linux-gnu)
    set(CMAKE_SYSTEM_PROCESSOR i686)
    set(DEBIAN_ARCHITECTURE i386)
    set(qemu qemu-i386-static)
    set(oldest_processor pentium2) # Debian's i386 is i686, without SSE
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
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU} -cpu ${oldest_processor} -L /usr/${CROSS_TRIPLET})
endif()
