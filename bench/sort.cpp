// Times each of the four sorts on a full arena: as many entries as 64 KB
// holds, with random names, sizes and stamps. Prints the median of several
// runs per sort; every run starts from the same unsorted records. The random
// records have equal keys in every sort but the date (short names, directories
// of size 0), so the exchange sort itself runs; a second set makes every key
// distinct, as the names of a real directory are.
//
//   bench_sort [runs]     (default 15)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/platform.h"
#include "program_data.h"
#include "support/entry_lists.h"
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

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
    void (*sort)(ProgramData&);
  };
  const Named sorts[] = {{"SortByName", SortByName},
                         {"SortByExt", SortByExt},
                         {"SortBySize", SortBySize},
                         {"SortByDateTime", SortByDateTime}};

  std::printf("%zu entries in a %u-byte arena, %d runs per sort\n", nodes.size(),
              unsigned{program.list.ArenaSize}, runs);
  for (int set = 0; set < 2; ++set) {
    if (set == 1) {
      MakeKeysDistinct(records, random);
    }
    std::printf("%s\n", set == 0 ? "random records:" : "distinct keys:");
    for (const Named& named : sorts) {
      std::vector<double> times_ms;
      for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
          NodeAt(program, nodes[i]).record = records[i];
        }
        program.list.TopNode = program.list.HeadNode;
        const auto start = std::chrono::steady_clock::now();
        named.sort(program);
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
