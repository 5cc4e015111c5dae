# Read by cpack when it makes a package. CPack stamps every member of its archives with
# SOURCE_DATE_EPOCH when set: the caller's, or else the sources' time found when configuring.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
endif()
