// Times each of the four sorts on a full arena: as many entries as 64 KB
// holds, with random names, sizes and stamps. Prints the median of several
// runs per sort; every run starts from the same unsorted records. The random
// records have equal keys in every sort but the date (short names, directories
// of size 0), so the exchange sort itself runs; a second set makes every key
// distinct, as the names of a real directory are; a third is a directory as a
// search delivers it: distinct names already in name order (the sort the
// viewer opens with), random sizes but for a few directories of size 0,
// random stamps.
//
//   bench_sort [runs [set]]     (default 15 runs; set: random, distinct or
//                                read; all three when none is named)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/platform.h"
#include "program_data.h"
#include "support/entry_lists.h"
#include "support/sort_table.h"
#include "support/test_host.h"

namespace {

FindRecord RandomRecord(std::mt19937& random) {
  static constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  FindRecord record{};
  const bool directory = pick(0, 9) == 0;
  const int name_length = pick(1, 8);
  const int extension_length = directory ? 0 : pick(0, 3);
  for (int i = 0; i < 12; ++i) {
    record.achName[i] = ' ';
  }
  for (int i = 0; i < name_length; ++i) {
    record.achName[i] = kNameCharacters[pick(0, sizeof kNameCharacters - 2)];
  }
  if (!directory) {
    record.achName[8] = '.';
    for (int i = 0; i < extension_length; ++i) {
      record.achName[9 + i] = kNameCharacters[pick(0, 25)];
    }
  }
  record.cchName = 12;
  record.attrFile = directory ? FILE_DIRECTORY : FILE_ARCHIVED;
  record.cbFile = directory ? 0 : static_cast<ULONG>(pick(0, 1 << 30));
  record.fdateLastWrite =
      static_cast<USHORT>((pick(0, 50) << 9) | (pick(1, 12) << 5) | pick(1, 28));
  record.ftimeLastWrite =
      static_cast<USHORT>((pick(0, 23) << 11) | (pick(0, 59) << 5) | pick(0, 29));
  return record;
}

// Makes every key distinct: names, sizes and stamps from the entry's number
// (a bijection), in the records' random order.
void MakeKeysDistinct(std::vector<FindRecord>& records, std::mt19937& random) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<unsigned> numbers(records.size());
  for (unsigned i = 0; i < numbers.size(); ++i) {
    numbers[i] = i;
  }
  std::shuffle(numbers.begin(), numbers.end(), random);
  for (std::size_t i = 0; i < records.size(); ++i) {
    unsigned number = numbers[i];
    for (int k = 7; k >= 4; --k) {
      records[i].achName[k] = kDigits[number % 36];
      number /= 36;
    }
    records[i].achName[11] = kDigits[numbers[i] % 36];
    records[i].cbFile = numbers[i] * 40503u;
    records[i].fdateLastWrite = static_cast<USHORT>(numbers[i] / 60);
    records[i].ftimeLastWrite = static_cast<USHORT>(numbers[i] % 60);
  }
}

// A directory as read: distinct names in name order, a few directories of size
// 0 (with . and .. first), other sizes and the stamps random.
void MakeDirectoryAsRead(std::vector<FindRecord>& records, std::mt19937& random) {
  static constexpr const char* kStems[] = {"FILE_", "REPORT", "PHOTO_", "NOTES_", "DATA_"};
  static constexpr const char* kExtensions[] = {"TXT", "C  ", "H  ", "JPG", "   ", "LOG"};
  std::vector<FindRecord> named;
  for (std::size_t i = 0; i < records.size(); ++i) {
    FindRecord record = records[i];
    char name[13];
    std::snprintf(name, sizeof name, "%-8.8s", kStems[i % std::size(kStems)]);
    const std::size_t stem = std::strlen(kStems[i % std::size(kStems)]);
    // The entry's number in the name's last places, as aliases carry them.
    std::size_t number = i / std::size(kStems);
    for (std::size_t k = 8; k-- > std::min<std::size_t>(stem, 5);) {
      name[k] = static_cast<char>('0' + number % 10);
      number /= 10;
    }
    const bool directory = i % 300 == 0;
    std::memcpy(record.achName, name, 8);
    std::memcpy(record.achName + 8, directory ? "    " : ".", directory ? 4 : 1);
    if (!directory) {
      std::memcpy(record.achName + 9, kExtensions[i % std::size(kExtensions)], 3);
    }
    record.achName[12] = 0;
    record.attrFile = directory ? FILE_DIRECTORY : FILE_ARCHIVED;
    record.cbFile = directory ? 0 : std::uniform_int_distribution<ULONG>(1, 2000000)(random);
    named.push_back(record);
  }
  std::memcpy(named[0].achName, ".           ", 12);
  std::memcpy(named[1].achName, "..          ", 12);
  named[0].attrFile = named[1].attrFile = FILE_DIRECTORY;
  named[0].cbFile = named[1].cbFile = 0;
  std::stable_sort(named.begin(), named.end(), [](const FindRecord& a, const FindRecord& b) {
    return std::memcmp(a.achName, b.achName, 13) < 0;
  });
  records = named;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const char* const only_set = argc > 2 ? argv[2] : nullptr;

  TestHost host;
  Platform platform{host};
  InstallPlatform(&platform);
  ProgramData program;
  AllocateArena(program);

  std::mt19937 random(20030709);
  std::vector<USHORT> nodes;
  std::vector<FindRecord> records;
  for (FindRecord record = RandomRecord(random);; record = RandomRecord(random)) {
    const USHORT node = AppendEntry(program, record);
    if (node == 0) {
      break;
    }
    nodes.push_back(node);
    records.push_back(record);
  }

  struct Named {
    const char* name;
    const ListSort& sort;
  };
  const Named sorts[] = {{"SortByName", TableSort("name")},
                         {"SortByExt", TableSort("ext")},
                         {"SortBySize", TableSort("size")},
                         {"SortByDateTime", TableSort("date")}};

  std::printf("%zu entries in a %u-byte arena, %d runs per sort\n", nodes.size(),
              unsigned{program.list.ArenaSize}, runs);
  const char* const set_names[] = {"random", "distinct", "read"};
  const char* const set_titles[] = {
      "random records:", "distinct keys:", "a directory as read, in name order:"};
  for (int set = 0; set < 3; ++set) {
    if (set == 1) {
      MakeKeysDistinct(records, random);
    }
    if (set == 2) {
      MakeDirectoryAsRead(records, random);
    }
    if (only_set != nullptr && std::strcmp(only_set, set_names[set]) != 0) {
      continue;
    }
    std::printf("%s\n", set_titles[set]);
    for (const Named& named : sorts) {
      std::vector<double> times_ms;
      for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
          NodeAt(program, nodes[i]).record = records[i];
        }
        program.list.TopNode = program.list.HeadNode;
        const auto start = std::chrono::steady_clock::now();
        RunSort(program, named.sort);
        const auto end = std::chrono::steady_clock::now();
        times_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      }
      std::sort(times_ms.begin(), times_ms.end());
      std::printf("  %-15s median %8.3f ms  (min %.3f, max %.3f)\n", named.name,
                  times_ms[times_ms.size() / 2], times_ms.front(), times_ms.back());
    }
  }
  InstallPlatform(nullptr);
  return 0;
}
