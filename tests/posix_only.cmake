# Fails when a program calls into the C library for an interface that only Linux has, which
# would keep it from building on the BSDs or macOS.
# Usage: cmake -DNM=nm -DPROGRAMS="a;b" -P posix_only.cmake
set(linux_only "signalfd|epoll_|eventfd|timerfd_|inotify_")
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${NM} -D --undefined-only ${program}
        OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]*(${linux_only})[^\n]*" found "${symbols}")
    if(found)
        list(JOIN found "\n" found)
        message(FATAL_ERROR "${program} calls what only Linux has:\n${found}")
    endif()
    message(STATUS "${program}: none of ${linux_only}")
endforeach()
