/*
 * Builds directory records and links them by hand into a program's doubly linked entry list. Node
 * number 0 stands for no node throughout: it marks both ends of the chain, an empty list and a
 * failed allocation.
 */
#include "support/entry_lists.h"

#include <algorithm>
#include <cstring>

#include "list/directory_list.h"

USHORT PackDate(int year, int month, int day) {
  // The fields are not range-checked. 1988-04-25 packs as 8 << 9 | 4 << 5 | 25 = 4096 + 128 + 25 =
  // 0x1099.
  return static_cast<USHORT>(((year - 1980) << 9) | (month << 5) | day);
}

USHORT PackTime(int hours, int minutes, int seconds) {
  return static_cast<USHORT>((hours << 11) | (minutes << 5) | (seconds / 2));
}

FindRecord MakeRecord(std::string_view name, ULONG size, USHORT attributes, USHORT date,
                      USHORT time) {
  FindRecord record{};
  record.fdateLastWrite = date;
  record.ftimeLastWrite = time;
  record.cbFile = size;
  record.cbFileAlloc = size;
  record.attrFile = attributes;
  record.cchName = kNormalizedNameLength;
  std::memset(record.achName, ' ', kNormalizedNameLength);
  std::memcpy(record.achName, name.data(),
              std::min<std::size_t>(name.size(), kNormalizedNameLength));
  record.achName[kNormalizedNameLength] = '\0';
  return record;
}

USHORT AppendEntry(ProgramData& program, const FindRecord& record) {
  ListData& list = program.list;
  if (list.ArenaSelector == 0) {
    AllocateArena(program);
  }
  const USHORT node = AllocateNode(program);
  if (node == 0) {
    return 0;
  }
  EntryNode& entry = NodeAt(program, node);
  entry.next = 0;
  // The old tail must be read here and below, before TailNode moves on to the new node.
  entry.previous = list.TailNode;
  entry.record = record;
  if (list.TailNode == 0) {
    list.HeadNode = node;
  } else {
    NodeAt(program, list.TailNode).next = node;
  }
  list.TailNode = node;
  list.TopNode = list.HeadNode;
  ++list.EntryCount;
  return node;
}
