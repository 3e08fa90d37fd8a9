#include "core/Memory.h"

#include <cstdio>
#include <cstdlib> // defines __GLIBC__ on glibc
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestrove {

void returnFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

size_t releaseCode(std::initializer_list<std::string_view> libraries) {
    size_t released = 0;
#if defined(__linux__)
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return 0;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long low = 0, high = 0;
        char mode[5] = {};
        int path = -1;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &low, &high, mode, &path) != 3 || path < 0)
            continue;
        // Code alone: its pages hold the file's bytes, so dropping them loses nothing. (Writable or
        // read-only data may hold relocated or written pages.)
        if (std::strcmp(mode, "r-xp") != 0 || line[path] != '/' || high <= low) continue;
        std::string_view file(line + path);
        while (!file.empty() && file.back() == '\n') file.remove_suffix(1);
        file.remove_prefix(file.rfind('/') + 1);
        bool named = false;
        for (std::string_view library : libraries) named |= !library.empty() && file.starts_with(library);
        if (named && madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED) == 0)
            released += high - low;
    }
    std::fclose(maps);
#else
    (void)libraries;
#endif
    return released;
}

} // namespace kestrove
