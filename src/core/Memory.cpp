#include "core/Memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib> // defines __GLIBC__ on glibc
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kestrove {

void tuneAllocator() {
#if defined(__GLIBC__)
    // glibc otherwise raises its threshold for mapping a block apart to the size of the largest mapped block
    // freed (up to 32 MB), and from then on keeps blocks as large (textures' pixels among them) in the heap,
    // where the holes they leave when freed stay resident. A fixed threshold ends that, above the 64 KiB
    // blocks the rasteriser takes and frees every frame. The heap's top then goes back to the system only
    // past a fixed size, kept above what a frame takes and frees there (the default cost 70 % more page
    // faults), and the rest when returnFreeMemory is called.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
#endif
}

void returnFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

#if defined(__linux__)
namespace {

// Calls `use(low, high)` for each private mapping of `mode` ("r-xp") of a file whose name starts with one of
// `libraries`; false when the process's mappings cannot be read.
template <typename Use>
bool forEachMapping(std::initializer_list<std::string_view> libraries, const char* mode, Use use) {
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return false;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long low = 0, high = 0;
        char m[5] = {};
        int path = -1;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &low, &high, m, &path) != 3 || path < 0) continue;
        if (std::strcmp(m, mode) != 0 || line[path] != '/' || high <= low) continue;
        std::string_view file(line + path);
        while (!file.empty() && file.back() == '\n') file.remove_suffix(1);
        file.remove_prefix(file.rfind('/') + 1);
        bool named = false;
        for (std::string_view library : libraries) named |= !library.empty() && file.starts_with(library);
        if (named) use(low, high);
    }
    std::fclose(maps);
    return true;
}

} // namespace
#endif

size_t releaseCode(std::initializer_list<std::string_view> libraries) {
    size_t released = 0;
#if defined(__linux__)
    // Code alone: its pages hold the file's bytes, so dropping them loses nothing. (Writable or read-only
    // data may hold relocated or written pages.)
    forEachMapping(libraries, "r-xp", [&](unsigned long low, unsigned long high) {
        if (madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED) == 0) released += high - low;
    });
#else
    (void)libraries;
#endif
    return released;
}

size_t releaseReadOnlyData(std::initializer_list<std::string_view> libraries) {
    size_t released = 0;
#if defined(__linux__)
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return 0;
    const auto page = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
    std::vector<uint64_t> entries;
    forEachMapping(libraries, "r--p", [&](unsigned long low, unsigned long high) {
        const size_t pages = (high - low) / page;
        entries.resize(pages);
        const auto bytes = static_cast<ssize_t>(pages * sizeof(uint64_t));
        if (pread(pagemap, entries.data(), size_t(bytes), off_t(low / page * sizeof(uint64_t))) != bytes)
            return;
        // Runs of resident pages that are the file's own (bit 63 present, bit 61 a file page): a page the
        // loader relocated is the process's copy, and stays.
        size_t run = 0;
        for (size_t i = 0; i <= pages; ++i) {
            if (i < pages && (entries[i] >> 63 & 1) && (entries[i] >> 61 & 1)) {
                ++run;
                continue;
            }
            if (run > 0 &&
                madvise(reinterpret_cast<void*>(low + (i - run) * page), run * page, MADV_DONTNEED) == 0)
                released += run * page;
            run = 0;
        }
    });
    close(pagemap);
#else
    (void)libraries;
#endif
    return released;
}

} // namespace kestrove
