/*
 * Holds DosQFSInfo to the bytes it writes for a drive's label and allocation, and checks the
 * reading of real file systems and the decoding of label link names. Most tests change `facts`,
 * which Query copies to the fixture's host before the call, then read the answer through Info or
 * Allocation. The buffer starts full of a marker byte, so a write by a refused query or past the
 * end of an answer shows. A probe can also answer the next query if that asks the other level, so
 * the order of levels matters wherever probes are counted.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "platform/doscalls.h"
#include "platform/posix/volume_posix.h"
#include "support/entry_lists.h"
#include "support/fixtures.h"

namespace {

// Drives count from 1 for A:, so 26 is Z: and 27 is out of range.
constexpr USHORT kDriveC = 3;
// Not zero, so that zeros written as label padding count as a change too.
constexpr BYTE kUntouched = 0xAA;

class VolumeTest : public PlatformTest {
 protected:
  VolumeTest() {
    std::memset(buffer, kUntouched, sizeof buffer);
    facts.label = "DATA";
    // The odd second is deliberate input: packed times step by two seconds, so 31 comes back as
    // 30.
    facts.creation_time_s = LocalTime(1988, 4, 25, 13, 5, 31);
    facts.fragment_size = 4096;
    facts.total_fragments = 1000;
    facts.available_fragments = 500;
    // Both halves differ, which shows that the identifier at level 1 is the low 32 bits,
    // 0x87654321.
    facts.fsid = 0x1234567887654321;
    facts.allocation_known = true;
  }

  // The facts are copied on every call, so a test may change them between queries; a direct call
  // to DosQFSInfo sees those of the last Query.
  USHORT Query(USHORT drive, USHORT level, USHORT size = 20) {
    host.volume = facts;
    return DosQFSInfo(drive, level, buffer, size);
  }
  // Copied out, not cast, because a byte array promises neither the type nor its alignment. The
  // result means something only after a successful level 2 query.
  FSINFO Info() const {
    FSINFO info;
    std::memcpy(&info, buffer, sizeof info);
    return info;
  }
  FSALLOCATE Allocation() const {
    FSALLOCATE allocation;
    std::memcpy(&allocation, buffer, sizeof allocation);
    return allocation;
  }
  // Checks from byte `from` to the end: Untouched(18) looks at bytes 18 and 19 only.
  bool Untouched(std::size_t from = 0) const {
    for (std::size_t i = from; i < sizeof buffer; ++i) {
      if (buffer[i] != kUntouched) {
        return false;
      }
    }
    return true;
  }

  VolumeFacts facts;
  BYTE buffer[20];
};

TEST_F(VolumeTest, RefusedQueriesLeaveTheBufferAlone) {
  EXPECT_EQ(Query(4, 2), ERROR_INVALID_DRIVE);  // D: is not mapped
  EXPECT_EQ(Query(4, 1), ERROR_INVALID_DRIVE);
  EXPECT_EQ(Query(27, 1), ERROR_INVALID_DRIVE);
  EXPECT_EQ(Query(kDriveC, 0), ERROR_INVALID_LEVEL);
  EXPECT_EQ(Query(kDriveC, 3), ERROR_INVALID_LEVEL);
  // Either level needs 18 bytes, so 17 is the largest size refused.
  EXPECT_EQ(Query(kDriveC, 2, 17), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(Query(kDriveC, 1, 17), ERROR_BUFFER_OVERFLOW);
  EXPECT_TRUE(Untouched());

  // One probe answers both levels: neither can be had.
  facts.label.reset();
  facts.allocation_known = false;
  EXPECT_EQ(Query(kDriveC, 2), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(Query(kDriveC, 1), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Untouched());

  host.volume_fails = true;
  EXPECT_NE(DosQFSInfo(kDriveC, 2, buffer, 20), NO_ERROR);
  EXPECT_NE(DosQFSInfo(kDriveC, 1, buffer, 20), NO_ERROR);
  EXPECT_TRUE(Untouched());
}

TEST_F(VolumeTest, LevelTwoGivesLabelAndCreationStamp) {
  ASSERT_EQ(Query(kDriveC, 2, 18), NO_ERROR);
  FSINFO info = Info();
  EXPECT_EQ(info.fdateCreation, PackDate(1988, 4, 25));
  EXPECT_EQ(info.ftimeCreation, PackTime(13, 5, 30));
  EXPECT_EQ(info.cchVolLabel, 4);
  // The explicit length of 13 compares the four letters and all nine zeros after them; without it
  // the literal would end at its first zero.
  EXPECT_EQ(std::string(info.szVolLabel, 13), std::string("DATA\0\0\0\0\0\0\0\0\0", 13));
  EXPECT_TRUE(Untouched(18));

  // Drive 0 is the current drive.
  std::memset(buffer, kUntouched, sizeof buffer);
  ASSERT_EQ(Query(0, 2, 18), NO_ERROR);
  EXPECT_EQ(Info().cchVolLabel, 4);

  // UTF-8 in the code page, cut at eleven characters.
  facts.label =
      "Donn\xC3\xA9"
      "es-Disque";
  // The label has 14 characters but 15 bytes in UTF-8. The cut comes after conversion, where the
  // accented letter is one byte, so eleven characters reach as far as "Dis".
  ASSERT_EQ(Query(kDriveC, 2), NO_ERROR);
  info = Info();
  EXPECT_EQ(info.cchVolLabel, 11);
  EXPECT_EQ(std::string(info.szVolLabel, 12), std::string("Donn\x82"
                                                          "es-Dis\0",
                                                          12));

  // An empty label is a label.
  facts.label = "";
  ASSERT_EQ(Query(kDriveC, 2), NO_ERROR);
  EXPECT_EQ(Info().cchVolLabel, 0);
  EXPECT_EQ(Info().fdateCreation, PackDate(1988, 4, 25));
}

TEST_F(VolumeTest, CreationStampsOutsideThePackedRange) {
  struct StampCase {
    std::int64_t time_s;
    USHORT date;
    USHORT time;
  };
  // A packed date holds the years 1980 to 2107; earlier times rise to its first stamp and later
  // ones fall to its last. Seconds are halved and rounded down, so 59 becomes 58 and 1 becomes 0.
  const StampCase cases[] = {
      {0, PackDate(1980, 1, 1), 0},
      {LocalTime(1975, 6, 1, 12, 0, 0), PackDate(1980, 1, 1), 0},
      {LocalTime(1980, 1, 1, 0, 0, 1), PackDate(1980, 1, 1), 0},
      {LocalTime(2107, 12, 31, 23, 59, 59), PackDate(2107, 12, 31), PackTime(23, 59, 58)},
      {LocalTime(2110, 1, 1, 0, 0, 0), PackDate(2107, 12, 31), PackTime(23, 59, 58)},
      // Files and volumes share one packer: a time no calendar holds is the first stamp.
      {std::numeric_limits<std::int64_t>::max(), PackDate(1980, 1, 1), 0},
  };
  for (const StampCase& c : cases) {
    facts.creation_time_s = c.time_s;
    ASSERT_EQ(Query(kDriveC, 2), NO_ERROR);
    EXPECT_EQ(Info().fdateCreation, c.date) << c.time_s;
    EXPECT_EQ(Info().ftimeCreation, c.time) << c.time_s;
  }
}

TEST_F(VolumeTest, LevelOneGivesIdentifierAndAllocation) {
  struct AllocationCase {
    std::uint64_t fragment_size, total, available;
    // Sectors per unit double while the total does not fit 32 bits. For 2^33 fragments of 4096
    // bytes, two halvings give 2^31 units of 8 * 4 = 32 sectors, and 2^32 + 6 available become
    // 2^30 + 1, rounded down.
    ULONG sectors_per_unit, units, available_units;
    // Only 16 bits wide, so a fragment of 100000 bytes cannot be the sector: 512 of them are
    // counted as 512 * 100000 / 512 = 100000 sectors.
    USHORT sector_size;
  };
  // clang-format off
  const AllocationCase cases[] = {
      {4096, 1000, 500,                           8, 1000, 500, 512},
      {1024, 7, 3,                                2, 7, 3, 512},
      {512, 0xFFFFFFFF, 0xFFFFFFFF,               1, 0xFFFFFFFF, 0xFFFFFFFF, 512},
      // Counts past 32 bits: larger units, halved counts.
      {4096, 1ull << 33, (1ull << 32) + 6,        32, 1u << 31, (1u << 30) + 1, 512},
      {512, 1ull << 32, 10,                       2, 1u << 31, 5, 512},
      // A fragment that is no whole number of sectors is the sector.
      {127, 20000, 9721,                          1, 20000, 9721, 127},
      {0, 100, 100,                               0, 100, 100, 512},
      // A huge odd fragment: counted in 512-byte sectors.
      {100000, 512, 1024,                         1, 100000, 200000, 512},
  };
  // clang-format on
  for (const AllocationCase& c : cases) {
    facts.fragment_size = c.fragment_size;
    facts.total_fragments = c.total;
    facts.available_fragments = c.available;
    std::memset(buffer, kUntouched, sizeof buffer);
    // Repeating the same level forces a new probe, so each case sees its own facts.
    ASSERT_EQ(Query(kDriveC, 1), NO_ERROR);
    const FSALLOCATE allocation = Allocation();
    EXPECT_EQ(allocation.idFileSystem, 0x87654321u);
    EXPECT_EQ(allocation.cSectorUnit, c.sectors_per_unit) << c.fragment_size;
    EXPECT_EQ(allocation.cUnit, c.units) << c.fragment_size;
    EXPECT_EQ(allocation.cUnitAvail, c.available_units) << c.fragment_size;
    EXPECT_EQ(allocation.cbSector, c.sector_size) << c.fragment_size;
    EXPECT_TRUE(Untouched(18));
  }
}

TEST_F(VolumeTest, AsksAboutTheDrivesCurrentDirectory) {
  root.MakeDir("work/deep");
  MapDrive('C', root.path(), "work/deep");
  ASSERT_EQ(DosQFSInfo(kDriveC, 1, buffer, 20), NO_ERROR);
  // This directory is never made. The root still exists, so the failure shows that the current
  // directory is what gets asked about.
  MapDrive('C', root.path(), "work/gone");
  EXPECT_NE(DosQFSInfo(kDriveC, 1, buffer, 20), NO_ERROR);
}

// The header asks level 2 and then level 1: one probe answers the pair, and
// every other query probes afresh, so no answer outlives its pair.
TEST_F(VolumeTest, OneProbeAnswersEachLevelOnce) {
  root.MakeDir("work");
  struct Case {
    const char* name;
    std::vector<USHORT> levels;
    int probes;
  };
  // In the last case the first probe serves 2 and 1, and the second 1 needs another. With 2 asked
  // twice, only a level 1 answer is waiting, so the second query probes too.
  const Case cases[] = {
      {"a pair", {2, 1}, 1},
      {"a pair the other way round", {1, 2}, 1},
      {"the same level twice", {2, 2}, 2},
      {"two pairs", {2, 1, 2, 1}, 2},
      {"a pair and one more", {2, 1, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.volume_probes = 0;
    for (const USHORT level : c.levels) {
      EXPECT_EQ(Query(kDriveC, level), NO_ERROR);
    }
    EXPECT_EQ(host.volume_probes, c.probes);
    // Whatever was kept is gone after the case: a fresh pair probes.
    EXPECT_EQ(Query(kDriveC, 1), NO_ERROR);
    EXPECT_EQ(Query(kDriveC, 2), NO_ERROR);
  }

  // A probe answers only for its own directory, and only with its own facts.
  host.volume_probes = 0;
  MapDrive('C', root.path(), "");
  ASSERT_EQ(Query(kDriveC, 2), NO_ERROR);
  MapDrive('C', root.path(), "work");
  // Tells the probes apart: an answer kept from the first directory would still say 500.
  facts.available_fragments = 123;
  ASSERT_EQ(Query(kDriveC, 1), NO_ERROR);
  EXPECT_EQ(host.volume_probes, 2);
  EXPECT_EQ(Allocation().cUnitAvail, 123U);

  // A failed probe keeps nothing: the level 1 just asked is not answered again.
  host.volume_fails = true;
  // The level 1 query before this left a level 2 answer waiting. The failure must drop that as
  // well, or the level 2 query below would count no probe.
  EXPECT_EQ(Query(kDriveC, 1), ERROR_PATH_NOT_FOUND);
  host.volume_fails = false;
  host.volume_probes = 0;
  EXPECT_EQ(Query(kDriveC, 2), NO_ERROR);
  EXPECT_EQ(host.volume_probes, 1);
}

// The mount point holding a directory, from the kernel's mount table.
std::string MountPointOf(const std::string& directory) {
  // The mount table lists resolved paths, so links must be followed first. On failure the result
  // is null, the name is used as given, and freeing null does nothing.
  char* resolved = realpath(directory.c_str(), nullptr);
  const std::string path = resolved ? resolved : directory;
  std::free(resolved);
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  std::string best = "/";
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    fields >> id >> parent >> device >> root >> mount_point;
    std::string decoded;
    for (std::size_t i = 0; i < mount_point.size(); ++i) {
      // The table writes a space as \040, which keeps the split at whitespace valid; three octal
      // digits make one byte, here 32.
      if (mount_point[i] == '\\' && i + 3 < mount_point.size()) {
        decoded += static_cast<char>(std::stoi(mount_point.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        decoded += mount_point[i];
      }
    }
    // The match must end at a path component: /mnt/a holds /mnt/a/x but not /mnt/ab. The root
    // needs its own test, as its slash is already part of the prefix.
    const bool inside = path == decoded || (path.compare(0, decoded.size(), decoded) == 0 &&
                                            (decoded == "/" || path[decoded.size()] == '/'));
    // The longest match is the nearest mount; at equal length the later line wins, since a later
    // mount covers an earlier one.
    if (inside && decoded.size() >= best.size()) {
      best = decoded;
    }
  }
  return best;
}

TEST_F(VolumeTest, ReadsTheRealFileSystem) {
  const std::string directory = root.MakeDir("sub/inner").string();
  VolumeFacts real;
  ASSERT_TRUE(ReadHostVolumeFacts(directory, real));

  struct statvfs space {};
  ASSERT_EQ(statvfs(directory.c_str(), &space), 0);
  EXPECT_TRUE(real.allocation_known);
  EXPECT_EQ(real.fragment_size, space.f_frsize);
  // Available space can change between the two calls, so it is not compared.
  EXPECT_EQ(real.total_fragments, space.f_blocks);
  EXPECT_EQ(real.fsid, space.f_fsid);

  // The stamp is that of the file system's root, not of the directory.
  const std::string mount_point = MountPointOf(directory);
  struct statx stamps {};
  ASSERT_EQ(
      statx(AT_FDCWD, mount_point.c_str(), 0, STATX_BTIME | STATX_CTIME | STATX_MTIME, &stamps), 0);
  // Without a usable birth time, the earlier of the change and modification times stands in.
  std::int64_t expected = std::min<std::int64_t>(stamps.stx_ctime.tv_sec, stamps.stx_mtime.tv_sec);
  if ((stamps.stx_mask & STATX_BTIME) && stamps.stx_btime.tv_sec != 0) {
    expected = stamps.stx_btime.tv_sec;
  }
  EXPECT_EQ(real.creation_time_s, expected) << mount_point;

  EXPECT_FALSE(ReadHostVolumeFacts(root.path().string() + "/missing", real));
}

TEST(DecodeLabelLinkName, DecodesHexEscapes) {
  EXPECT_EQ(DecodeLabelLinkName("DATA"), "DATA");
  EXPECT_EQ(DecodeLabelLinkName("MY\\x20DISK"), "MY DISK");
  EXPECT_EQ(DecodeLabelLinkName("a\\x2fb\\x5cc"), "a/b\\c");
  // Each escape gives one byte, so two of them make up one UTF-8 letter.
  EXPECT_EQ(DecodeLabelLinkName("Donn\\xc3\\xa9es"),
            "Donn\xC3\xA9"
            "es");
  // An escape that lacks two hex digits stays as written, whether a digit is wrong or the name
  // ends too soon.
  EXPECT_EQ(DecodeLabelLinkName("bad\\xg1"), "bad\\xg1");
  EXPECT_EQ(DecodeLabelLinkName("end\\x4"), "end\\x4");
  EXPECT_EQ(DecodeLabelLinkName("end\\"), "end\\");
}

}  // namespace
