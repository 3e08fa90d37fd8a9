/*
 * Uses the display already set, or forks an Xvfb, waits for the display number it reports through
 * a pipe, and exports it in the environment. Construct it before the application object, which
 * reads those variables when it starts.
 */
#include "headless/HeadlessDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrove {

HeadlessDisplay::HeadlessDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        ok_ = true;
        return;
    }
    int fds[2];
    // Taken before the fork, so the child can tell if its parent died before the death signal was
    // set up; no signal would come then.
    const pid_t parent = getpid();
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    server_ = fork();
    if (server_ < 0) {
        error_ = "fork failed";
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (server_ == 0) {
        // The server ends with this process however it ends (a signal, a crash, an exit() that skips the
        // destructor), not only through the destructor.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        // With -displayfd the server picks a free display number and writes it, ended by a
        // newline, to the pipe.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
               "+extension", "GLX", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy open, a server that exits early would never give end of file, and the loop
    // would wait out its 15 s.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 15000) > 0) {
        char c = 0;
        const ssize_t got = read(fds[0], &c, 1);
        if (got <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start";
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = -1;
        return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ok_ = true;
}

HeadlessDisplay::~HeadlessDisplay() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    // A signal can interrupt the wait; trying again keeps the server from staying a zombie.
    while (waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace kestrove
