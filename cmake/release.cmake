# What a release takes from the sources: the version, checked against the changelog, and the
# time of the sources, for every timestamp in the programs and packages.

# The time of the sources: the caller's SOURCE_DATE_EPOCH, or else the time of the last commit,
# which a source tarball has in packaging/source-date-epoch (git archive writes it there) and a
# clone has from git; or else, in a copy with neither, the time of the changelog. The same
# commit built anywhere, at any time, from a clone or from its tarball, gives the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/source-date-epoch SOURCE_DATE_EPOCH LIMIT_COUNT 1)
    # Only a clone's own history counts, not that of a repository the sources were unpacked in.
    if(NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$" AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
        find_package(Git QUIET)
        if(Git_FOUND)
            execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        endif()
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
