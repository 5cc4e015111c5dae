# Read by cpack when it makes a package. CPack stamps every member of its archives with
# SOURCE_DATE_EPOCH when set: the caller's, or else the sources' time found when configuring.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
endif()

# A cross-built Debian package's dependency on the C library: the newest of the symbol versions
# its programs ask for (GLIBC_2.34 makes libc6 (>= 2.34)), as dpkg-shlibdeps finds it natively.
if(CPACK_CROSS_PROGRAMS)
    set(newest 0)
    foreach(program IN LISTS CPACK_CROSS_PROGRAMS)
        execute_process(COMMAND ${CPACK_CROSS_OBJDUMP} --dynamic-syms ${program}
            OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${symbols}")
        foreach(version IN LISTS versions)
            string(REPLACE "GLIBC_" "" version ${version})
            if(version VERSION_GREATER newest)
                set(newest ${version})
            endif()
        endforeach()
    endforeach()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
