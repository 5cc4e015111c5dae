# Run by cpack just before and just after it makes a package, so that nothing in the package
# depends on the umask, the clock or the time zone of whoever makes it.
if(NOT DEFINED CPACK_PACKAGE_FILES)
    # Before: the folders staged for the package, made under that umask. (The tools below
    # leave the archives inside a .deb as they are.)
    file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
    set(folders ${CPACK_TEMPORARY_DIRECTORY})
    foreach(path IN LISTS staged)
        if(IS_DIRECTORY ${path} AND NOT IS_SYMLINK ${path})
            list(APPEND folders ${path})
        endif()
    endforeach()
    file(CHMOD ${folders} PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
    # After: what CPack took from the caller into the package itself. strip-nondeterminism,
    # from the reproducible-builds project, gives a zip's members in order of name, stamped
    # with the sources' time and with no owner, and a .deb (an ar archive) member headers with
    # that time, no owner and the modes dpkg-deb writes.
    if(NOT CPACK_STRIP_NONDETERMINISM)
        message(FATAL_ERROR "making a package needs strip-nondeterminism: "
            "apt-get install strip-nondeterminism, then configure again")
    endif()
    foreach(package IN LISTS CPACK_PACKAGE_FILES)
        if(package MATCHES "\\.deb$")
            set(type ar) # off unless asked for by name
        else()
            set(type zip)
        endif()
        execute_process(COMMAND ${CPACK_STRIP_NONDETERMINISM} --type ${type} --normalizers=+${type}
            --timestamp $ENV{SOURCE_DATE_EPOCH} ${package} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
