#include "core/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ResidentCode.h"

namespace kestrove::testing {
namespace {

// Resident kilobytes of this process.
long residentKiB() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0, resident = -1;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * 4;
}

#if defined(__GLIBC__)
constexpr bool glibc = true;
#else
constexpr bool glibc = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Memory freed in the middle of the heap (a block still in use above it) stays resident until given back.
TEST(Memory, FreedBlocksBelowOneStillInUseGoBackToTheSystem) {
    if (!glibc || sanitized) GTEST_SKIP() << "only glibc's own allocator keeps freed pages";
    if (residentKiB() < 0) GTEST_SKIP() << "no /proc/self/statm";
    constexpr size_t block = 16 * 1024, count = 4096; // 64 MB, each block below the mapping threshold
    std::vector<char*> blocks(count);
    for (char*& b : blocks) {
        b = static_cast<char*>(std::malloc(block));
        ASSERT_NE(b, nullptr);
        std::memset(b, 1, block);
    }
    for (size_t i = 0; i + 1 < count; ++i) std::free(blocks[i]); // the last one pins the heap's top
    const long before = residentKiB();
    returnFreeMemory();
    const long after = residentKiB();
    std::free(blocks.back());
    EXPECT_LT(after, before - 32 * 1024) << "resident " << before << " KiB before, " << after << " after";
}

// Once the allocator is tuned, a large block goes back to the system as it is freed, even after a larger one
// was: glibc would keep blocks up to that one's size in the heap from then on, resident once freed.
TEST(Memory, LargeBlocksGoBackToTheSystemAsTheyAreFreedAfterALargerOne) {
    if (!glibc || sanitized) GTEST_SKIP() << "only glibc's own allocator keeps freed blocks";
    if (residentKiB() < 0) GTEST_SKIP() << "no /proc/self/statm";
    tuneAllocator();
    auto* larger = static_cast<char*>(std::malloc(16 << 20));
    ASSERT_NE(larger, nullptr);
    std::memset(larger, 1, 16 << 20);
    std::free(larger);
    for (size_t bytes : {size_t(256) << 10, size_t(1) << 20, size_t(8) << 20}) {
        auto* block = static_cast<char*>(std::malloc(bytes));
        void* above = std::malloc(64); // keeps the block off the heap's top
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, bytes);
        const long before = residentKiB();
        std::free(block);
        const long after = residentKiB();
        std::free(above);
        EXPECT_LE(after, before - long(bytes / 1024) * 3 / 4)
            << bytes << " bytes: resident " << before << " KiB before, " << after << " after";
    }
}

// The code of a library named goes back to the system and is read again as it runs; its data stays.
TEST(Memory, TheCodeOfANamedLibraryGoesBackToTheSystemAndRunsOnAfter) {
    const Resident before = residentOf("libstdc++");
    if (before.code < 0) GTEST_SKIP() << "no /proc/self/smaps, or the C++ library is not a shared one";
    const size_t released = releaseCode({"libno-such-library", "libstdc++"});
    const Resident after = residentOf("libstdc++");
    std::ostringstream text; // the library's code, read again
    text << 1.5 << std::string(3, 'x');
    EXPECT_GT(released, 0u);
    EXPECT_LT(after.code, before.code / 4)
        << "resident code " << before.code << " KiB before, " << after.code;
    EXPECT_EQ(after.data, before.data);
    EXPECT_EQ(text.str(), "1.5xxx");
}

// The read-only data of a library named goes back to the system but for the pages the loader relocated; the
// library's tables (of virtual functions, of types, for unwinding) serve on after.
TEST(Memory, TheReadOnlyDataOfANamedLibraryGoesButWhatTheLoaderRelocatedStays) {
    const Resident before = residentOf("libstdc++");
    if (before.readOnly < 0) GTEST_SKIP() << "no /proc/self/smaps, or the C++ library is not a shared one";
    const size_t released = releaseReadOnlyData({"libno-such-library", "libstdc++"});
    const Resident after = residentOf("libstdc++");
    std::ostringstream text;
    text << 1.5 << std::string(3, 'x');
    std::string caught;
    try {
        throw std::range_error("thrown");
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    EXPECT_GT(released, 0u);
    EXPECT_LT(after.readOnly, before.readOnly) << "resident " << before.readOnly << " KiB before";
    EXPECT_EQ(after.relocated, before.relocated) << "the relocated pages stay";
    EXPECT_LE(after.readOnly, before.relocated + (before.readOnly - before.relocated) / 4)
        << "resident " << before.readOnly << " KiB before, " << before.relocated << " of it relocated";
    EXPECT_EQ(after.code, before.code);
    EXPECT_EQ(text.str(), "1.5xxx");
    EXPECT_EQ(caught, "thrown");
}

TEST(Memory, NoLibraryNamedOrNoneOfThatNameGivesNothingBack) {
    for (auto release : {releaseCode, releaseReadOnlyData}) {
        for (std::string_view name : {"", "libno-such-library", "/usr/lib", "r-xp", "r--p"})
            EXPECT_EQ(release({name}), 0u) << name;
        EXPECT_EQ(release({}), 0u);
    }
}

} // namespace
} // namespace kestrove::testing
