// The one way to the nodes of the entry arena: a view of the arena, whose
// address (and, for the checks, size) is looked up once, for loops that touch
// many nodes, and NodeAt, the same view for one node. Builds with the arena's
// checks (Debug and sanitizer builds; DIRVIEW_ARENA_CHECKS comes from CMake)
// check every access; other builds check nothing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "platform/doscalls.h"
#include "program_data.h"

#ifndef DIRVIEW_ARENA_CHECKS
#error "DIRVIEW_ARENA_CHECKS (0 or 1) comes from the build"
#endif

/// True in builds that check every access to the arena's nodes.
inline constexpr bool kArenaChecks = DIRVIEW_ARENA_CHECKS != 0;

/// Writes the failed check and where it is to standard error and aborts.
[[noreturn]] inline void StopOnArenaFault(const char* check, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: arena check failed: %s\n", file, line, check);
  std::abort();
}

/// In builds with the arena's checks, stops the program when the condition
/// is false; in other builds the condition is not evaluated.
#if DIRVIEW_ARENA_CHECKS
#define CHECK_ARENA(condition) \
  ((condition) ? static_cast<void>(0) : StopOnArenaFault(#condition, __FILE__, __LINE__))
#else
#define CHECK_ARENA(condition) static_cast<void>(0)
#endif

/// True when a whole node lies at this offset of an arena of this size, at an
/// offset a sub-allocation can give (not 0, aligned for the node).
constexpr bool NodeFits(ULONG arena_size, USHORT offset) {
  return offset != 0 && offset % alignof(EntryNode) == 0 &&
         ULONG{offset} + sizeof(EntryNode) <= arena_size;
}

/// The nodes of one arena; Node is EntryNode, or const EntryNode for a const
/// program. Valid while the arena is neither freed nor replaced.
template <typename Node>
class ArenaNodes {
 public:
  using Byte = std::conditional_t<std::is_const_v<Node>, const BYTE, BYTE>;

  ArenaNodes(Byte* base, ULONG size) : base_(base), size_(size) {}

  /// The node at an offset. A build with the arena's checks stops the program
  /// on an offset that holds no whole node of the arena (0 among them) or on
  /// a missing arena.
  Node& operator[](USHORT offset) const {
    CHECK_ARENA(base_ != nullptr && NodeFits(size_, offset));
    return *reinterpret_cast<Node*>(base_ + offset);
  }

 private:
  Byte* base_;
  ULONG size_;
};

/// The nodes of the program's arena; a program without an arena gives a view
/// in which every access is a fault.
template <typename Program>
auto ViewArena(Program& program) {
  using Node = std::conditional_t<std::is_const_v<Program>, const EntryNode, EntryNode>;
  using Byte = typename ArenaNodes<Node>::Byte;
  ULONG size = 0;
  // Only the checks read the size.
  if constexpr (kArenaChecks) {
    DosSizeSeg(program.list.ArenaSelector, &size);
  }
  return ArenaNodes<Node>(static_cast<Byte*>(MAKEP(program.list.ArenaSelector, 0)), size);
}

/// The node at an arena offset, through a view of the arena: a const program
/// gives a const node. A build with the arena's checks stops the program on
/// an offset that holds no whole node of the arena (0 among them) or on a
/// missing arena.
inline EntryNode& NodeAt(ProgramData& program, USHORT offset) {
  return ViewArena(program)[offset];
}
inline const EntryNode& NodeAt(const ProgramData& program, USHORT offset) {
  return ViewArena(program)[offset];
}
