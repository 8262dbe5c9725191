// Direct access to the nodes of the entry arena, for loops that touch many of
// them: the arena's address and size are looked up once, not per node. Debug
// builds check every access; release builds check nothing.
#pragma once

#include <cassert>
#include <type_traits>

#include "platform/doscalls.h"
#include "program_data.h"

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

  /// The node at an offset. A debug build stops the program on an offset that
  /// holds no whole node of the arena (0 among them) or on a missing arena.
  Node& operator[](USHORT offset) const {
    assert(base_ != nullptr && NodeFits(size_, offset));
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
  DosSizeSeg(program.list.ArenaSelector, &size);
  return ArenaNodes<Node>(static_cast<Byte*>(MAKEP(program.list.ArenaSelector, 0)), size);
}
