#pragma once
// A private X server (Xvfb on a free display number) with a window manager, and the clients a test starts.
// Everything started here is ended here, by process id.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrove::testing {

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

class XSession {
public:
    ~XSession() { stop(); }

    // Starts Xvfb and, unless told not to, openbox; false when either cannot run here.
    bool start(const std::string& size = "1280x800x24", bool windowManager = true) {
        if (!onPath("Xvfb") || (windowManager && !onPath("openbox"))) return false;
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        const pid_t server =
            spawn({"Xvfb", "-displayfd", fd, "-screen", "0", size, "-nolisten", "tcp", "-noreset"}, fds[1]);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (server <= 0 || number.empty()) return false;
        server_ = server;
        display = ":" + number;
        ::setenv("DISPLAY", display.c_str(), 1);
        if (!windowManager) return true;
        if (launch({"openbox", "--sm-disable"}) <= 0) return false;
        // Ready once it names itself on the root window (up to 20 s on a loaded machine), so the tests'
        // first windows are managed from the start.
        if (onPath("xprop"))
            for (int i = 0; i < 400; ++i) {
                const auto check = run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
                if (check && check->find("window id") != std::string::npos) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        return true;
    }

    void stop() {
        for (auto it = clients_.rbegin(); it != clients_.rend(); ++it) end(*it);
        clients_.clear();
        if (server_ > 0) end(server_);
        server_ = 0;
    }

    // A client that lives until the session stops.
    pid_t launch(const std::vector<std::string>& args) {
        const pid_t pid = spawn(args, -1);
        if (pid > 0) clients_.push_back(pid);
        return pid;
    }

    // Runs a command to its end; its standard output, or none when it failed.
    static std::optional<std::string> run(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0) return std::nullopt;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string out;
        char buf[256];
        ssize_t n;
        while (rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        ::close(fds[0]);
        int status = 0;
        if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::nullopt;
        return out;
    }

    std::string display;

private:
    static pid_t spawn(const std::vector<std::string>& args, int keepFd) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (devnull >= 0) {
            posix_spawn_file_actions_adddup2(&actions, devnull, 1);
            posix_spawn_file_actions_adddup2(&actions, devnull, 2);
        }
        (void)keepFd; // inherited: pipes are made without close-on-exec
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (devnull >= 0) ::close(devnull);
        return rc == 0 ? pid : -1;
    }

    static void end(pid_t pid) {
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    pid_t server_ = 0;
    std::vector<pid_t> clients_;
};

// Polls `ready` every 20 ms for up to `seconds`.
template <typename F> bool eventually(F ready, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

} // namespace kestrove::testing
