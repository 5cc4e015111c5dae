#include "platform.h"

#include "texts.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

std::size_t readSome(int fd, char *buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

void writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = write(fd, data, size);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

namespace {

// The signals that would end the program while the terminal is in its key-wait mode. One that
// the program was started with ignored or blocked is left alone, as its starter wished.
sigset_t signalsEndingTheWait() {
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        if (action.sa_handler != SIG_IGN && sigismember(&blocked, signal) == 0) {
            sigaddset(&watched, signal);
        }
    }
    return watched;
}

// Sleeps until a key comes from the terminal or one of the watched signals arrives; returns
// that signal, or 0 for a key (or a terminal that has gone away).
int awaitKeyOrSignal(int terminalFd, int signalFd) {
    std::array<pollfd, 2> waitingOn{{{terminalFd, POLLIN, 0}, {signalFd, POLLIN, 0}}};
    for (;;) {
        if (poll(waitingOn.data(), waitingOn.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0;
        }
        if ((waitingOn[1].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                return static_cast<int>(info.ssi_signo);
            }
        }
        if (waitingOn[0].revents != 0) {
            char key = 0;
            (void)read(terminalFd, &key, 1);
            return 0;
        }
    }
}

} // namespace

void waitForKeyPress(Console &console) {
    const int terminalFd = console.inputFd;
    termios found{};
    if (isatty(terminalFd) == 0 || tcgetattr(terminalFd, &found) != 0) {
        return;
    }
    writeText(console, texts::pauseText);
    flushOutput(console);

    // The watched signals are taken through a descriptor instead of a handler, so that the
    // terminal is restored here, in plain code, before the signal is let through.
    const sigset_t watched = signalsEndingTheWait();
    sigset_t previousMask;
    sigprocmask(SIG_BLOCK, &watched, &previousMask);
    const int signalFd = signalfd(-1, &watched, SFD_CLOEXEC);

    // One key, as it is typed: no line editing, no echo, and Ctrl-C, Ctrl-Z or Ctrl-S count as
    // keys like any other. Keys typed before the pause text showed are not taken as the answer.
    termios keyWait = found;
    keyWait.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    keyWait.c_iflag &= ~static_cast<tcflag_t>(IXON);
    keyWait.c_cc[VMIN] = 1;
    keyWait.c_cc[VTIME] = 0;
    tcsetattr(terminalFd, TCSAFLUSH, &keyWait);

    const int signal = awaitKeyOrSignal(terminalFd, signalFd);

    tcsetattr(terminalFd, TCSANOW, &found);
    if (signalFd >= 0) {
        close(signalFd);
    }
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    if (signal != 0) {
        // Its action is still the default one: the program ends by it, as it would have.
        raise(signal);
    }
    writeText(console, texts::lineEnd);
    flushOutput(console);
}
