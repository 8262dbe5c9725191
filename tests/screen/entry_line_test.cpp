/*
 * Checks the line of text that FormatEntryLine writes for one directory entry. A case packs name,
 * size, attributes and stamp into a FindRecord with MakeRecord, has it formatted into the
 * LineBuffer of a ProgramData, and compares the whole buffer with a literal. One test walks the
 * ranges of the fields; the other checks that stray name data in the record stays out of the line
 * and that the record itself is left as it was.
 */
#include "screen/entry_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/entry_lists.h"

namespace {

struct LineCase {
  const char* name;
  // Bits 0x01 read-only (R), 0x02 hidden (H), 0x04 system (S), 0x10 directory and 0x20 archive
  // (A), so 0x27 shows as HSRA.
  USHORT attributes;
  ULONG size;
  USHORT date;
  USHORT time;
  const char* line;
};

// Sizes of up to eight digits fill columns 18 to 25 as they are. 100,000,000 would need nine, and
// its 97,656.25 kilobytes round up to 97657K. For 0xFFFFFFFE, adding 1,023 in 32 bits before
// dividing would wrap, yet 4194304K is expected. A directory shows <DIR> whatever its size.
TEST(FormatEntryLine, RendersEveryField) {
  const USHORT d88 = PackDate(1988, 4, 25);
  // The 58 seconds have no column: 13:05 is expected, not 13:06.
  const USHORT t = PackTime(13, 5, 58);
  // clang-format off
  const LineCase cases[] = {
      //                                               "0         1         2         3         4 "
      //                                               "0123456789012345678901234567890123456789012"
      {"README  .TXT", 0x20, 0,          d88, t,       "README  .TXT     A       0 04/25/88 13:05 "},
      {"README  .TXT", 0x20, 1234,       d88, t,       "README  .TXT     A    1234 04/25/88 13:05 "},
      {"README  .TXT", 0x20, 10000,      d88, t,       "README  .TXT     A   10000 04/25/88 13:05 "},
      {"README  .TXT", 0x20, 40960,      d88, t,       "README  .TXT     A   40960 04/25/88 13:05 "},
      {"README  .TXT", 0x20, 12345678,   d88, t,       "README  .TXT     A12345678 04/25/88 13:05 "},
      {"README  .TXT", 0x20, 99999999,   d88, t,       "README  .TXT     A99999999 04/25/88 13:05 "},
      // From 100,000,000 bytes on: kilobytes rounded up.
      {"BIG     .DAT", 0x20, 100000000,  d88, t,       "BIG     .DAT     A  97657K 04/25/88 13:05 "},
      {"BIG     .DAT", 0x20, 102400000,  d88, t,       "BIG     .DAT     A 100000K 04/25/88 13:05 "},
      {"BIG     .DAT", 0x20, 655360000,  d88, t,       "BIG     .DAT     A 640000K 04/25/88 13:05 "},
      {"BIG     .DAT", 0x20, 0xFFFFFFFE, d88, t,       "BIG     .DAT     A4194304K 04/25/88 13:05 "},
      {"HUGE    .DAT", 0x20, 0xFFFFFFFF, d88, t,       "HUGE    .DAT     A     >4G 04/25/88 13:05 "},
      // Attribute letters, with and without a directory.
      {"ALL     .SYS", 0x27, 7,          d88, t,       "ALL     .SYS  HSRA       7 04/25/88 13:05 "},
      {"NONE    .   ", 0x00, 7,          d88, t,       "NONE    .                7 04/25/88 13:05 "},
      {"SUBDIR      ", 0x10, 12345,      d88, t,       "SUBDIR              <DIR>  04/25/88 13:05 "},
      {"SUBDIR      ", 0x37, 0xFFFFFFFF, d88, t,       "SUBDIR        HSRA  <DIR>  04/25/88 13:05 "},
      // Leading zeros of the stamp, and the year 2003.
      {"NEW     .TXT", 0x20, 5, PackDate(2003, 1, 2), PackTime(0, 7),
                                                     "NEW     .TXT     A       5 01/02/03 00:07 "},
      {"LAST    .TXT", 0x20, 5, PackDate(2107, 12, 31), PackTime(23, 58),
                                                     "LAST    .TXT     A       5 12/31/07 23:58 "},
  };
  // clang-format on
  for (const LineCase& c : cases) {
    // Catches a miscounted literal before it is blamed on the formatter.
    ASSERT_EQ(std::strlen(c.line), kLineLength) << c.line;
    ProgramData program;
    const FindRecord record = MakeRecord(c.name, c.size, c.attributes, c.date, c.time);
    FormatEntryLine(program, record);
    // Built from the buffer's full range, so trailing blanks are compared too.
    const std::string line(program.screen.LineBuffer.begin(), program.screen.LineBuffer.end());
    EXPECT_EQ(line, c.line) << "size " << c.size << " attributes " << c.attributes;
  }
}

TEST(FormatEntryLine, ShowsOnlyTheNormalisedName) {
  ProgramData program;
  FindRecord record = MakeRecord("A       .B  ", 1, 0x20, PackDate(1990, 1, 1), 0);
  // Index 12 is just past the twelve characters of the name field.
  record.achName[12] = 'Z';
  const FindRecord before = record;
  // Any column the formatter fails to write would show as #.
  program.screen.LineBuffer.fill('#');
  FormatEntryLine(program, record);
  const std::string line(program.screen.LineBuffer.begin(), program.screen.LineBuffer.end());
  EXPECT_EQ(line, "A       .B       A       1 01/01/90 00:00 ");
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);

  // A name length beyond the field never reaches the columns after the name.
  record.cchName = 200;
  FormatEntryLine(program, record);
  EXPECT_EQ(std::string(program.screen.LineBuffer.begin(), program.screen.LineBuffer.end()),
            "A       .B       A       1 01/01/90 00:00 ");
}

}  // namespace
