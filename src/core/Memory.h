#pragma once
// The process's heap and the code it has read.
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace kestrove {

// Sets the allocator up for a long-running process with few threads: they share two heaps rather than one
// each, and large blocks are mapped apart from the heaps, so that each goes back to the system as it is
// freed, however large a block was freed before. Does nothing elsewhere than glibc.
void tuneAllocator();

// Gives the free pages of the allocator's heaps back to the system (glibc keeps them otherwise, and memory
// freed in the middle of a heap stays resident); does nothing elsewhere.
void returnFreeMemory();

// Lets the system take back the pages of code read so far from the libraries whose file names start with
// one of `libraries` ("libLLVM"): they are read again from their files when next run, so this suits code
// that runs now and then (a shader compiler). Only mappings that are executable, read-only and private are
// touched; data, even read-only data, stays. The bytes of the mappings given back; 0 outside Linux.
size_t releaseCode(std::initializer_list<std::string_view> libraries);

// As releaseCode, for the read-only data of those libraries (their symbol and relocation tables, constants):
// only the pages that still hold their file's bytes go, page by page; those the loader relocated hold the
// process's own values and stay. The bytes given back; 0 where the process's page table cannot be read.
size_t releaseReadOnlyData(std::initializer_list<std::string_view> libraries);

// Both: the code and the read-only data of libraries that run now and then (the interface, TLS).
inline size_t releaseLibraries(std::initializer_list<std::string_view> libraries) {
    return releaseCode(libraries) + releaseReadOnlyData(libraries);
}

} // namespace kestrove
