#pragma once
// How much of a library's code this process holds resident, from /proc/self/smaps.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace kestrove::testing {

// Resident kilobytes of the executable mappings of the files whose names start with `library`, and of their
// other mappings; -1 each when no such file is mapped or there is no /proc/self/smaps.
struct Resident {
    long code = -1;
    long data = -1;
    long readOnly = -1;  // of the data, the read-only mappings'
    long relocated = -1; // of those, the pages the process wrote (the loader's relocations)
};
inline Resident residentOf(std::string_view library) {
    Resident r;
    std::FILE* f = std::fopen("/proc/self/smaps", "re");
    if (!f) return r;
    char line[4096];
    long* into = nullptr; // the figure the mapping read last counts in
    bool readOnly = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long low = 0, high = 0;
        char mode[5] = {};
        int path = -1;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &low, &high, mode, &path) == 3) {
            std::string_view file = path >= 0 ? std::string_view(line + path) : std::string_view{};
            file.remove_prefix(file.rfind('/') == std::string_view::npos ? file.size() : file.rfind('/') + 1);
            into = path < 0 || !file.starts_with(library) ? nullptr
                   : std::strcmp(mode, "r-xp") == 0       ? &r.code
                                                          : &r.data;
            if (into) *into = std::max(*into, 0L);
            readOnly = into && std::strcmp(mode, "r--p") == 0;
            if (readOnly) r.readOnly = std::max(r.readOnly, 0L), r.relocated = std::max(r.relocated, 0L);
            continue;
        }
        long kib = 0;
        if (into && std::sscanf(line, "Rss: %ld kB", &kib) == 1) {
            *into += kib;
            if (readOnly) r.readOnly += kib;
        }
        if (readOnly && std::sscanf(line, "Private_Dirty: %ld kB", &kib) == 1) r.relocated += kib;
    }
    std::fclose(f);
    return r;
}

} // namespace kestrove::testing
