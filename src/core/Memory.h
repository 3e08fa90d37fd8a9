#pragma once
// The process's heap.

namespace kestrove {

// Gives the free pages of the allocator's heaps back to the system (glibc keeps them otherwise, and memory
// freed in the middle of a heap stays resident); does nothing elsewhere.
void returnFreeMemory();

} // namespace kestrove
