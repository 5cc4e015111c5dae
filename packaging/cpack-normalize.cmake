# Run by cpack just before and just after it makes a package, so that nothing in the package
# depends on the umask, the clock or the time zone of whoever makes it.
if(NOT DEFINED CPACK_PACKAGE_FILES)
    # Before: the folders staged for the package, made under that umask.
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
    # After: what CPack put in the package itself from the caller's umask, clock and time zone.
    foreach(package IN LISTS CPACK_PACKAGE_FILES)
        execute_process(COMMAND ${CPACK_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/normalize_package.py
            ${package} $ENV{SOURCE_DATE_EPOCH} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
