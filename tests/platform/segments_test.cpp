/*
 * Checks the emulated segment calls: allocating, resizing, measuring and freeing a segment,
 * carving blocks out of it, and turning selector and offset into an address with MAKEP. DosSubSet
 * with flag 1 prepares a segment for DosSubAlloc; with flag 0 it extends a prepared one after
 * DosReallocSeg has grown it. A size of 0 stands for 65536, which a USHORT can't hold. A selector
 * works until DosFreeSeg, after which the calls must refuse it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "platform/doscalls.h"
#include "platform/platform.h"
#include "support/test_host.h"

namespace {

constexpr USHORT kBlockSize = 40;

// The host is declared first because the platform is built from it, and the platform is
// uninstalled before either is destroyed.
class SegmentsTest : public ::testing::Test {
 protected:
  SegmentsTest() { InstallPlatform(&platform); }
  ~SegmentsTest() override { InstallPlatform(nullptr); }

  TestHost host;
  Platform platform{host};
};

TEST_F(SegmentsTest, BlocksKeepTheirOffsetsAndContentsAsTheSegmentGrows) {
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(4000, &sel, 0), NO_ERROR);
  ASSERT_EQ(DosSubSet(sel, 1, 4000), NO_ERROR);

  std::set<USHORT> offsets;
  USHORT offset = 0;
  // Runs until the segment is full. 4000 bytes would hold 100 blocks of 40, but offset 0 is never
  // handed out, so 99 is the least accepted below.
  while (DosSubAlloc(sel, &offset, kBlockSize) == NO_ERROR) {
    EXPECT_NE(offset, 0);
    EXPECT_EQ(offset % 4, 0);
    EXPECT_LE(offset + kBlockSize, 4000);
    offsets.insert(offset);
    // The fill comes from the offset, 300 giving 44 for example, so a block overwritten by a
    // neighbour shows up later.
    std::memset(MAKEP(sel, offset), offset & 0xFF, kBlockSize);
  }
  EXPECT_EQ(DosSubAlloc(sel, &offset, kBlockSize), ERROR_NOT_ENOUGH_MEMORY);
  const std::size_t first_count = offsets.size();
  EXPECT_GE(first_count, 99U);
  // Kept to prove that growing the segment doesn't move it.
  const void* first_block = MAKEP(sel, *offsets.begin());

  // Grown to the whole 64 KB: the old blocks are where they were, untouched,
  // and the new ones never overlap them.
  ASSERT_EQ(DosReallocSeg(0, sel), NO_ERROR);
  ASSERT_EQ(DosSubSet(sel, 0, 0), NO_ERROR);
  EXPECT_EQ(MAKEP(sel, *offsets.begin()), first_block);
  for (const USHORT old : offsets) {
    const auto* bytes = static_cast<const BYTE*>(MAKEP(sel, old));
    for (USHORT k = 0; k < kBlockSize; ++k) {
      ASSERT_EQ(bytes[k], old & 0xFF) << "block at " << old;
    }
  }
  USHORT last = 0;
  // The final, failing call is handed offset too, so the last good value is kept apart in last.
  while (DosSubAlloc(sel, &offset, kBlockSize) == NO_ERROR) {
    EXPECT_TRUE(offsets.insert(offset).second) << "offset " << offset << " given twice";
    EXPECT_LE(std::size_t{offset} + kBlockSize, 65536U);
    last = offset;
  }
  EXPECT_GT(offsets.size(), 1600U);
  // The last block must start above 65456, so nearly all of the added room is in use.
  EXPECT_GT(last, 65536 - 2 * kBlockSize);
  EXPECT_EQ(DosFreeSeg(sel), NO_ERROR);
}

TEST_F(SegmentsTest, NewSegmentsAndGrownPartsAreZero) {
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(0, &sel, 0), NO_ERROR);
  // Still used after both resizes below, so this test also relies on the address staying put.
  const auto* bytes = static_cast<const BYTE*>(MAKEP(sel, 0));
  for (std::size_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(bytes[i], 0) << "byte " << i;
  }
  std::memset(MAKEP(sel, 0), 0xAA, 65535);
  // Bytes 100 to 199 held 0xAA before the shrink; growing back must show zeros there, not the old
  // contents.
  ASSERT_EQ(DosReallocSeg(100, sel), NO_ERROR);
  ASSERT_EQ(DosReallocSeg(200, sel), NO_ERROR);
  EXPECT_EQ(bytes[99], 0xAA);
  EXPECT_EQ(bytes[100], 0);
  EXPECT_EQ(bytes[199], 0);

  SEL other = 0;
  ASSERT_EQ(DosAllocSeg(16, &other, 0), NO_ERROR);
  EXPECT_NE(other, sel);
  EXPECT_NE(other, 0);
}

TEST_F(SegmentsTest, WrongSelectorsAndSizesAreRefused) {
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(1000, &sel, 0), NO_ERROR);
  USHORT offset = 0;
  EXPECT_EQ(DosSubAlloc(sel, &offset, kBlockSize), ERROR_INVALID_PARAMETER);  // not prepared
  EXPECT_EQ(DosSubSet(sel, 0, 1000), ERROR_INVALID_PARAMETER);                // not prepared
  EXPECT_EQ(DosSubSet(sel, 1, 1001), ERROR_INVALID_PARAMETER);                // past the end
  EXPECT_EQ(DosSubSet(sel, 1, 4), ERROR_INVALID_PARAMETER);                   // no room at all
  ASSERT_EQ(DosSubSet(sel, 1, 1000), NO_ERROR);
  EXPECT_EQ(DosSubSet(sel, 0, 500), ERROR_INVALID_PARAMETER);  // a shrink would lose blocks
  EXPECT_EQ(DosSubAlloc(sel, &offset, 0), ERROR_INVALID_PARAMETER);
  // More than the whole segment is a lack of memory, unlike the zero size above, which is a bad
  // parameter.
  EXPECT_EQ(DosSubAlloc(sel, &offset, 2000), ERROR_NOT_ENOUGH_MEMORY);

  ASSERT_EQ(DosFreeSeg(sel), NO_ERROR);
  EXPECT_EQ(DosFreeSeg(sel), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosReallocSeg(100, sel), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosSubSet(sel, 1, 100), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosSubAlloc(sel, &offset, kBlockSize), ERROR_INVALID_HANDLE);
  EXPECT_EQ(MAKEP(sel, 0), nullptr);
}

TEST_F(SegmentsTest, SizeAndAddressesFollowTheSegmentsSize) {
  SEL sel = 0;
  ASSERT_EQ(DosAllocSeg(408, &sel, 0), NO_ERROR);
  ULONG size = 0;
  ASSERT_EQ(DosSizeSeg(sel, &size), NO_ERROR);
  EXPECT_EQ(size, 408u);
  // Byte 407 is the last of 408; one further gives null.
  EXPECT_NE(MAKEP(sel, 407), nullptr);
  EXPECT_EQ(MAKEP(sel, 408), nullptr);
  EXPECT_EQ(MAKEP(sel, 0xFFFF), nullptr);
  ASSERT_EQ(DosReallocSeg(808, sel), NO_ERROR);
  ASSERT_EQ(DosSizeSeg(sel, &size), NO_ERROR);
  EXPECT_EQ(size, 808u);
  // The grown part follows the old bytes directly, so one pointer can run across both.
  EXPECT_EQ(static_cast<BYTE*>(MAKEP(sel, 408)), static_cast<BYTE*>(MAKEP(sel, 0)) + 408);
  ASSERT_EQ(DosReallocSeg(0, sel), NO_ERROR);
  ASSERT_EQ(DosSizeSeg(sel, &size), NO_ERROR);
  EXPECT_EQ(size, 65536u);
  EXPECT_NE(MAKEP(sel, 0xFFFF), nullptr);
  // The first byte is aligned as the sub-allocated blocks need.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(MAKEP(sel, 0)) % kSubAllocGranule, 0u);

  ASSERT_EQ(DosFreeSeg(sel), NO_ERROR);
  // A marker value: the failing call must leave it alone.
  size = 7;
  EXPECT_EQ(DosSizeSeg(sel, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(size, 7u);
}

}  // namespace
