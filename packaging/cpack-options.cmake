# Read by cpack when it makes a package. CPack stamps every member of its archives with
# SOURCE_DATE_EPOCH when set: the caller's, or else the sources' time found when configuring.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
endif()

# A cross-built Debian package's dependencies on the libraries its programs load, as
# dpkg-shlibdeps finds them natively (it cannot here: the target's libraries are installed only
# in Debian's -cross packages).
if(CPACK_CROSS_PROGRAMS)
    execute_process(COMMAND ${CPACK_PYTHON} ${CPACK_SHLIB_DEPENDS} ${CPACK_CROSS_OBJDUMP}
            ${CPACK_CROSS_LIBRARIES} ${CPACK_CROSS_PROGRAMS}
        OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_DEPENDS OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endif()
