#include "platform.h"

#include "key_bytes.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What readReady returns when there is nothing to read after all: a descriptor left
// non-blocking (O_NONBLOCK, as some parents leave it) says so rather than wait.
constexpr std::ptrdiff_t nothingYet = -1;

bool notYet(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// One read of what fd has: the bytes read, 0 at its end or on an error, or nothingYet.
std::ptrdiff_t readReady(int fd, char *buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0) {
            return got;
        }
        if (notYet(errno)) {
            return nothingYet;
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

// Sleeps until fd is ready for events, or has failed. False when it cannot wait at all.
bool awaitReady(int fd, short events) {
    pollfd waited{fd, events, 0};
    while (poll(&waited, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

void writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = write(fd, data, size);
        if (sent <= 0) {
            if (sent < 0 && (errno == EINTR || (notYet(errno) && awaitReady(fd, POLLOUT)))) {
                continue;
            }
            return;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

bool isKeyboard(int fd) {
    termios settings{};
    return isatty(fd) != 0 && tcgetattr(fd, &settings) == 0;
}

namespace {

// The signals whose default action ends the program and which a program may catch: during the
// wait each of them first restores the terminal. Then the signal that continues a stopped
// program: meanwhile the shell that took the terminal back has set its own mode and written its
// job messages, so a wait continued in the foreground ends, to be begun anew. And the stop a
// terminal sends (Ctrl-Z), which the wait for a guess takes note of before it stops.
constexpr std::array watchedSignals{SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                                    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                    SIGXFSZ, SIGPIPE, SIGCONT,   SIGTSTP};

// Installed with SA_RESETHAND, this runs at most once per signal and leaves the signal's action
// at the default: so the wait can tell which signal came without any state of its own.
void noteSignal(int /*signal*/) {}

void noteNextSignal(int signal) {
    struct sigaction noting {};
    noting.sa_handler = noteSignal;
    noting.sa_flags = SA_RESETHAND;
    sigemptyset(&noting.sa_mask);
    sigaction(signal, &noting, nullptr);
}

// Which of them a wait watches.
enum class Watching {
    all,      // the closing wait, which ends the program by any of them but a stop
    continues // a wait for a guess: continues and stops, the others act as they would
};

bool watches(Watching watching, int signal) {
    if (watching == Watching::all) {
        return signal != SIGTSTP;
    }
    return signal == SIGCONT || signal == SIGTSTP;
}

// The watched signals: blocked, and let through only while the wait sleeps. One that the
// program was started with ignored or blocked is left alone, as its starter wished.
struct SignalWatch {
    sigset_t watched;
    sigset_t maskFound;
    std::array<struct sigaction, watchedSignals.size()> actionsFound;
};

SignalWatch watchSignals(Watching watching) {
    SignalWatch watch{};
    sigemptyset(&watch.watched);
    sigprocmask(SIG_BLOCK, nullptr, &watch.maskFound);
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        sigaction(watchedSignals[i], nullptr, &watch.actionsFound[i]);
        if (watches(watching, watchedSignals[i]) && watch.actionsFound[i].sa_handler != SIG_IGN &&
            sigismember(&watch.maskFound, watchedSignals[i]) == 0) {
            sigaddset(&watch.watched, watchedSignals[i]);
        }
    }
    sigprocmask(SIG_BLOCK, &watch.watched, nullptr);
    for (const int signal : watchedSignals) {
        if (sigismember(&watch.watched, signal) == 1) {
            noteNextSignal(signal);
        }
    }
    return watch;
}

// The watched signal that has come during the wait, or 0 for none.
int signalThatCame(const SignalWatch &watch) {
    for (const int signal : watchedSignals) {
        struct sigaction action {};
        if (sigismember(&watch.watched, signal) == 1 && sigaction(signal, nullptr, &action) == 0 &&
            action.sa_handler != noteSignal) {
            return signal;
        }
    }
    return 0;
}

// Puts back the actions and the mask found. A watched signal still pending is delivered now,
// by its own action, which ends the program.
void unwatch(const SignalWatch &watch) {
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        if (sigismember(&watch.watched, watchedSignals[i]) == 1) {
            sigaction(watchedSignals[i], &watch.actionsFound[i], nullptr);
        }
    }
    sigprocmask(SIG_SETMASK, &watch.maskFound, nullptr);
}

// False when the program runs in the background, as it may after a stop and a continue from
// outside: the terminal and its keys are then the shell's, until the shell hands it back (and
// continues the program again, with SIGCONT). True also for a terminal that is not the
// program's own, where there is no job control.
bool inForeground(int terminalFd) {
    const pid_t foreground = tcgetpgrp(terminalFd);
    return foreground == -1 || foreground == getpgrp();
}

// What ended a wait: a key (or a terminal that has gone away), the time given running out, or
// else the number of the watched signal that came.
constexpr int keyCame = 0;
constexpr int timeRanOut = -1;

// Sleeps until a key comes from the terminal, a watched signal arrives or the timeout (none:
// nullptr) runs out. pselect lets the signals through only while it sleeps, so none can slip in
// between a check and the sleep. In the background it sleeps for a signal alone, and leaves the
// keys to the shell.
int awaitKeyOrSignal(int terminalFd, const SignalWatch &watch, const timespec *timeout) {
    for (;;) {
        const bool foreground = inForeground(terminalFd);
        fd_set keyboard;
        FD_ZERO(&keyboard);
        if (foreground) {
            FD_SET(terminalFd, &keyboard);
        }
        const int ready = pselect(foreground ? terminalFd + 1 : 0, &keyboard, nullptr, nullptr,
                                  timeout, &watch.maskFound);
        if (const int signal = signalThatCame(watch); signal != 0) {
            return signal;
        }
        if (ready > 0) {
            return keyCame;
        }
        if (ready == 0) {
            return timeRanOut;
        }
        if (errno != EINTR) {
            return keyCame;
        }
    }
}

// Sets the terminal's mode, unless the program runs in the background: the shell keeps its own.
void setMode(int terminalFd, const termios &mode, int when) {
    if (inForeground(terminalFd)) {
        tcsetattr(terminalFd, when, &mode);
    }
}

// As awaitKeyOrSignal, but in the background it waits until the program is back in the
// foreground (and returns SIGCONT), or the time runs out: meanwhile the terminal is the shell's.
// A shell's fg brings back a stopped job with SIGCONT, but one already running in the background
// (after bg) with no signal at all, so the wait looks now and then whether it has the terminal.
// The background, if met, is told in wasInBackground.
int awaitInForeground(int terminalFd, const SignalWatch &watch, const timespec *timeout,
                      bool *wasInBackground = nullptr) {
    constexpr timespec lookAgain{0, 250'000'000};
    for (;;) {
        if (inForeground(terminalFd)) {
            const int came = awaitKeyOrSignal(terminalFd, watch, timeout);
            if (came != SIGCONT || inForeground(terminalFd)) {
                return came;
            }
            noteNextSignal(SIGCONT); // continued in the background
            continue;
        }
        if (wasInBackground != nullptr) {
            *wasInBackground = true;
        }
        const int came = awaitKeyOrSignal(terminalFd, watch, timeout ? timeout : &lookAgain);
        if (came == SIGCONT) {
            noteNextSignal(SIGCONT);
        } else if (came != timeRanOut) {
            return came;
        }
        if (inForeground(terminalFd)) {
            return SIGCONT;
        }
        if (timeout != nullptr && came == timeRanOut) {
            return timeRanOut;
        }
    }
}

// How long the rest of a key may take to come after its first bytes, and the rest of a paste
// after its last part: a slow link (ssh, a serial line) delivers them in several writes some
// milliseconds apart. After a lone Escape, which may be the Escape key, a moment only.
constexpr timespec restOfKey{0, 800'000'000};
constexpr timespec restAfterEscape{0, 100'000'000};
constexpr timespec restOfPaste{0, 400'000'000};

// Takes the key whole: its bytes up to the end of the sequence or character they begin. Returns
// keyCame, or the watched signal (SIGCONT among them) that came first.
int takeKey(int terminalFd, const SignalWatch &watch) {
    int came = awaitInForeground(terminalFd, watch, nullptr);
    KeyBytes key = KeyBytes::whole;
    while (came == keyCame) {
        std::array<char, 16> bytes{};
        const std::ptrdiff_t got = readReady(terminalFd, bytes.data(), bytes.size());
        for (std::ptrdiff_t i = 0; i < got; ++i) {
            key = keyBytesAfter(key, bytes[static_cast<std::size_t>(i)]);
        }
        if (got == 0 || (got > 0 && key == KeyBytes::whole)) {
            return keyCame;
        }
        // Until the key's first byte, there is no hurry.
        const timespec *rest = key == KeyBytes::whole         ? nullptr
                               : key == KeyBytes::afterEscape ? &restAfterEscape
                                                              : &restOfKey;
        came = awaitInForeground(terminalFd, watch, rest);
    }
    return came == timeRanOut ? keyCame : came;
}

// Drops what came with the key and all that follows it until the keyboard has been quiet for a
// moment: the rest of a paste, in however many parts it comes. Left to the shell, it would be
// run as a command. Returns keyCame, or the watched signal that came meanwhile.
int dropWhatFollows(int terminalFd, const SignalWatch &watch) {
    for (;;) {
        const int came = awaitInForeground(terminalFd, watch, &restOfPaste);
        if (came == timeRanOut || came == SIGCONT) {
            return keyCame; // a stop now comes after the key, which is taken
        }
        if (came != keyCame) {
            return came;
        }
        std::array<char, 256> bytes{};
        if (readReady(terminalFd, bytes.data(), bytes.size()) == 0) {
            return keyCame; // the terminal has gone
        }
    }
}

} // namespace

KeyWait awaitKeyPress(int terminalFd) {
    termios found{};
    if (tcgetattr(terminalFd, &found) != 0 || terminalFd >= FD_SETSIZE) {
        return KeyWait::pressed;
    }
    const SignalWatch watch = watchSignals(Watching::all);

    // One key, as it is typed: no line editing, no echo, and Ctrl-C, Ctrl-Z or Ctrl-S count as
    // keys like any other. Keys typed before the wait began are not taken as the answer.
    termios keyWait = found;
    keyWait.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    keyWait.c_iflag &= ~static_cast<tcflag_t>(IXON);
    keyWait.c_cc[VMIN] = 1;
    keyWait.c_cc[VTIME] = 0;
    setMode(terminalFd, keyWait, TCSAFLUSH);

    int signal = takeKey(terminalFd, watch);
    if (signal == keyCame) {
        signal = dropWhatFollows(terminalFd, watch);
    }

    setMode(terminalFd, found, TCSANOW);
    // Anything that came in the instant since the last look goes too.
    if (signal != SIGCONT && inForeground(terminalFd)) {
        tcflush(terminalFd, TCIFLUSH);
    }
    unwatch(watch);
    if (signal == SIGCONT) {
        return KeyWait::continued;
    }
    if (signal != keyCame) {
        // Its action is the one found, the default: the program ends by it, as it would have.
        raise(signal);
    }
    return KeyWait::pressed;
}

namespace {

// Whether the program's parent is a job-control shell: in the program's session but in another
// process group, it is told of every stop of the program and takes the terminal back meanwhile.
bool parentTakesTerminalAtStops() {
    const pid_t parent = getppid();
    return getsid(parent) == getsid(0) && getpgid(parent) != getpgrp();
}

// Stops the program as the stop it took note of would have; returns once it is continued.
void stopAsTold() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP); // its action is the default again, and it is blocked: it waits here
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    noteNextSignal(SIGTSTP);
}

// The game's wait at a terminal, for a line or a continue; other signals act as they would. In
// the background it leaves the terminal to the shell, and reads nothing (which would stop it
// for input, SIGTTIN) until a fg brings it back.
//
// A continue is told only where the shell may have written over the screen meanwhile: after
// Ctrl-Z, which also drops the line being typed, in the background, or with a job-control shell
// for a parent. Stopped and continued from outside where no shell took the terminal, as in a
// terminal that runs the game alone, the line being typed is still there, on the screen and in
// the terminal: a prompt again would cover it and lose it to the eye.
std::size_t readAtTerminal(int terminalFd, char *buffer, std::size_t size) {
    const SignalWatch watch = watchSignals(Watching::continues);
    bool screenTaken = parentTakesTerminalAtStops();
    std::ptrdiff_t got = nothingYet;
    while (got == nothingYet) {
        const int came = awaitInForeground(terminalFd, watch, nullptr, &screenTaken);
        if (came == SIGTSTP) {
            screenTaken = true;
            stopAsTold();
            continue;
        }
        if (came == SIGCONT) {
            if (screenTaken) {
                break;
            }
            noteNextSignal(SIGCONT);
            continue;
        }
        got = readReady(terminalFd, buffer, size);
    }
    unwatch(watch);
    return got == nothingYet ? readContinued : static_cast<std::size_t>(got);
}

} // namespace

std::size_t readSome(int fd, char *buffer, std::size_t size) {
    if (fd < FD_SETSIZE && isKeyboard(fd)) {
        return readAtTerminal(fd, buffer, size);
    }
    // A plain read, sleeping in the pipe as a reader expects; left non-blocking, a poll instead.
    std::ptrdiff_t got = readReady(fd, buffer, size);
    while (got == nothingYet && awaitReady(fd, POLLIN)) {
        got = readReady(fd, buffer, size);
    }
    return got == nothingYet ? 0 : static_cast<std::size_t>(got);
}
