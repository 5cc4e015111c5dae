# How the programs are built, beyond the warnings: so that anyone can rebuild them bit for
# bit, and, on Linux, with the hardening Debian builds its own packages with.

add_library(project_build_flags INTERFACE)

# Paths in the programs (debug information, file names) relative to the source and build
# folders, wherever those are.
target_compile_options(project_build_flags INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)

if(CMAKE_SYSTEM_NAME STREQUAL Linux)
    # As dpkg-buildflags gives them: stack protector, checked C library calls (which the C
    # library makes only in optimised code, and warns about elsewhere), full RELRO, and PIE
    # (the programs' POSITION_INDEPENDENT_CODE). Our _FORTIFY_SOURCE comes after the flags a
    # packager or the compiler brings, and first undoes theirs, which would clash with it.
    target_compile_options(project_build_flags INTERFACE -fstack-protector-strong
        -U_FORTIFY_SOURCE $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    target_link_options(project_build_flags INTERFACE LINKER:-z,relro LINKER:-z,now)
    include(CheckPIESupported)
    check_pie_supported()
endif()

if(EMSCRIPTEN)
    set(EMSCRIPTEN_NODE_PATH /usr/share/nodejs CACHE PATH "Where node finds the modules emcc needs")
endif()

# Builds the targets of a program with these flags.
function(use_project_build_flags)
    foreach(target IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE project_build_flags)
        if(CMAKE_SYSTEM_NAME STREQUAL Linux)
            set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
        elseif(WIN32)
            # The PE header's link time, which the linker takes from SOURCE_DATE_EPOCH.
            set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
                ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH})
        elseif(EMSCRIPTEN)
            # emcc's JavaScript optimiser needs acorn, which Debian keeps where a node of its
            # own finds it but another node does not look.
            set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
                ${CMAKE_COMMAND} -E env NODE_PATH=${EMSCRIPTEN_NODE_PATH})
        endif()
    endforeach()
endfunction()
