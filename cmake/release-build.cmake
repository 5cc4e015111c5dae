# How the programs are built for release, beyond the warnings: so that anyone can rebuild them
# bit for bit, and, on Linux, with the hardening Debian builds its own packages with.

# The time of the sources, for every timestamp in the programs and packages: the caller's
# SOURCE_DATE_EPOCH, or else the time of the last commit, or else that of the changelog.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    find_package(Git QUIET)
    if(Git_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CHANGELOG.md SOURCE_DATE_EPOCH "%s" UTC)
    endif()
endif()

# The version is project(VERSION) alone; the changelog must have an entry for it.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md newest_release REGEX "^## " LIMIT_COUNT 1)
if(NOT newest_release MATCHES "^## ${PROJECT_VERSION} ")
    message(FATAL_ERROR "CHANGELOG.md begins with '${newest_release}', not with ${PROJECT_VERSION}")
endif()

add_library(project_release_build INTERFACE)

# Paths in the programs (debug information, file names) relative to the source and build
# folders, wherever those are.
target_compile_options(project_release_build INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)

if(CMAKE_SYSTEM_NAME STREQUAL Linux)
    # As dpkg-buildflags gives them: stack protector, checked C library calls (which the C
    # library makes only in optimised code, and warns about elsewhere), full RELRO, and PIE
    # (the programs' POSITION_INDEPENDENT_CODE).
    target_compile_options(project_release_build INTERFACE -fstack-protector-strong)
    target_compile_definitions(project_release_build INTERFACE
        $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    target_link_options(project_release_build INTERFACE LINKER:-z,relro LINKER:-z,now)
    include(CheckPIESupported)
    check_pie_supported()
endif()

# Applies the release build to the targets of a program.
function(build_for_release)
    foreach(target IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE project_release_build)
        if(CMAKE_SYSTEM_NAME STREQUAL Linux)
            set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
        elseif(WIN32)
            # The PE header's link time, which the linker takes from SOURCE_DATE_EPOCH.
            set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
                ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH})
        endif()
    endforeach()
endfunction()
