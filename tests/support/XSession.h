#pragma once
// A private X server (Xvfb on a free display number) with a window manager, and the clients a test starts.
// Everything started here is ended here, by process id.
#include <chrono>
#include <csignal>
#include <cstdint>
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

// Polls `ready` every 20 ms for up to `seconds`. The default bound is generous: a loaded machine is slow,
// and a test waits on the event it needs, not on a guess of how long that takes.
template <typename F> bool eventually(F ready, double seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

class XSession {
public:
    ~XSession() { stop(); }

    // Starts Xvfb and, unless told not to, openbox, and waits until openbox manages a new window. False
    // when a program cannot run here, or when the session did not come up: then `failure` says what was
    // awaited (a test fails on it rather than skipping).
    bool start(const std::string& size = "1280x800x24", bool windowManager = true) {
        failure.clear();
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
        while (::poll(&p, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (server <= 0 || number.empty()) return false;
        server_ = server;
        display = ":" + number;
        ::setenv("DISPLAY", display.c_str(), 1);
        if (!windowManager) return true;
        if (!onPath("xprop") || !onPath("xdotool") || !onPath("xev")) return false;
        const pid_t wm = launch({"openbox", "--sm-disable"});
        if (wm <= 0) return false;
        return managesNewWindows(wm);
    }

    // Whether the window manager lists `window` among the windows it manages.
    static bool listed(uint32_t window) {
        const auto list = run({"xprop", "-root", "_NET_CLIENT_LIST"});
        if (!list) return false;
        const size_t hash = list->find('#');
        if (hash == std::string::npos) return false;
        const char* p = list->c_str() + hash + 1;
        char* end = nullptr;
        for (unsigned long id = std::strtoul(p, &end, 0); end != p; id = std::strtoul(p, &end, 0)) {
            if (id == window) return true;
            p = end;
            while (*p == ',' || *p == ' ') ++p;
        }
        return false;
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
    std::string failure;

private:
    // The window manager names itself on the root window before its main loop runs, and a window mapped in
    // between may never be managed (its map request is lost). Ready once a window of ours is listed, asked
    // to map again every two seconds until it is, and gone again.
    // A window manager that ends first fails the wait at once.
    bool managesNewWindows(pid_t wm) {
        const std::string name = "kestrove-session-probe";
        auto named = [] {
            const auto check = run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            return check && check->find("window id") != std::string::npos;
        };
        int status = 0;
        const bool up = eventually([&] { return named() || ::waitpid(wm, &status, WNOHANG) == wm; }, 180);
        if (!named()) {
            if (!up) {
                failure = "openbox did not name itself on the root window within 180 s";
            } else {
                std::erase(clients_, wm);
                failure = "openbox ended before it named itself on the root window, with status " +
                          std::to_string(status);
            }
            return false;
        }
        const pid_t probe = spawn({"xev", "-name", name, "-geometry", "16x16+0+0"}, -1);
        uint32_t id = 0;
        auto asked = std::chrono::steady_clock::now();
        auto managed = [&] {
            if (id == 0) {
                const auto found = run({"xdotool", "search", "--name", "^" + name + "$"});
                id = found && !found->empty() ? uint32_t(std::stoul(*found)) : 0;
                asked = std::chrono::steady_clock::now();
                return false;
            }
            if (listed(id)) return true;
            if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(2)) {
                run({"xdotool", "windowmap", std::to_string(id)});
                asked = std::chrono::steady_clock::now();
            }
            return false;
        };
        const bool managing = probe > 0 && eventually(managed);
        if (probe > 0) end(probe);
        if (!managing) {
            failure = "openbox did not manage a new window within 60 s";
            return false;
        }
        if (!eventually([&] { return !listed(id); })) {
            failure = "openbox kept a closed window in its list for 60 s";
            return false;
        }
        return true;
    }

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

} // namespace kestrove::testing
