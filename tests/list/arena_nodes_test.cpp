#include "list/arena_nodes.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "list/directory_list.h"
#include "support/entry_lists.h"
#include "support/fixtures.h"

namespace {

// A const program hands out const nodes only.
static_assert(
    std::is_same_v<decltype(NodeAt(std::declval<const ProgramData&>(), 8)), const EntryNode&>);
static_assert(std::is_same_v<decltype(NodeAt(std::declval<ProgramData&>(), 8)), EntryNode&>);
static_assert(
    std::is_same_v<decltype(ViewArena(std::declval<const ProgramData&>())[8]), const EntryNode&>);

// A node takes 40 bytes: in a 408-byte arena, offset 368 ends exactly at 408, while 372 would end
// at 412. With 65536 bytes, 65532 + 40 is 65572, which cut to 16 bits would look like 36, so the
// sum needs a wider type.
TEST(NodeFitsTest, OnlyWholeAlignedNodesAfterOffsetZero) {
  const struct {
    ULONG arena_size;
    USHORT offset;
    bool fits;
  } cases[] = {
      {408, 8, true},        {408, 368, true},  {408, 372, false},    {408, 0, false},
      {408, 10, false},      {408, 400, false}, {65536, 65496, true}, {65536, 65500, false},
      {65536, 65532, false}, {0, 8, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeFits(c.arena_size, c.offset), c.fits) << c.arena_size << " " << c.offset;
  }
}

// The arena needs the platform's segments but no drive: a death test's child
// ends without running destructors, and a drive's temporary folder would stay.
class ArenaNodesTest : public ::testing::Test {
 protected:
  ArenaNodesTest() { InstallPlatform(&platform); }
  ~ArenaNodesTest() override { InstallPlatform(nullptr); }

  TestHost host;
  Platform platform{host};
  ProgramData program;
};

TEST_F(ArenaNodesTest, ViewAndNodeAtReachTheSameNodes) {
  const USHORT first = AppendEntry(program, MakeRecord("ONE     .   ", 1));
  const USHORT second = AppendEntry(program, MakeRecord("TWO     .   ", 2));
  const ArenaNodes<EntryNode> arena = ViewArena(program);
  EXPECT_EQ(&arena[first], &NodeAt(program, first));
  EXPECT_EQ(&arena[second], &NodeAt(program, second));
  EXPECT_EQ(arena[first].next, second);
  const ProgramData& readable = program;
  EXPECT_EQ(&ViewArena(readable)[second], &NodeAt(readable, second));
}

// Builds with the arena's checks (Debug and sanitizer builds) stop on an
// access that holds no whole node of the arena.
TEST_F(ArenaNodesTest, DebugBuildsStopOnAnOffsetOutsideTheArena) {
  if (!kArenaChecks) {
    GTEST_SKIP() << "the arena's checks are off in this build";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  AppendEntry(program, MakeRecord("ONE     .   ", 1));
  const USHORT end = program.list.ArenaSize;
  EXPECT_DEATH(NodeAt(program, 0), "NodeFits");
  EXPECT_DEATH(NodeAt(program, static_cast<USHORT>(end - 4)), "NodeFits");
  EXPECT_DEATH(ViewArena(program)[0], "NodeFits");
  EXPECT_DEATH(ViewArena(program)[static_cast<USHORT>(end - 36)], "NodeFits");
  EXPECT_DEATH(ViewArena(program)[10], "NodeFits");
  ProgramData without_arena;
  EXPECT_DEATH(NodeAt(without_arena, 8), "base_");
  EXPECT_DEATH(ViewArena(without_arena)[8], "base_");
}

}  // namespace
