/*
 * Runs PrintListing against a recording printer and checks what it sends, what the user sees and
 * hears, and what state it leaves behind. The fixture installs a platform whose host hands out a
 * WatchingPrinter, which notes the open block and status row and passes the calls on to the
 * recorder. Tests append entries to the program's list, print, and compare the recorded writes one
 * by one. The failure tests make the open, a write or the close fail and expect one report, a
 * reset open block and the path row back on the status line.
 */
#include "print/printout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/platform.h"
#include "platform/viocalls.h"
#include "screen/entry_line.h"
#include "support/fixtures.h"
#include "support/print_test_support.h"
#include "support/sort_table.h"
#include "support/test_host.h"

namespace {

const std::string kCrLf = "\r\n";

// The host's recording printer, seen from the printout's side: the open block
// and the status row at every open, every write call (failed ones too), and a
// close that can be told to lose the printout.
class WatchingPrinter : public PrinterDevice {
 public:
  WatchingPrinter(RecordingPrinter& inner, const ProgramData& program)
      : inner_(inner), program_(program) {}

  bool Open() override {
    // Both snapshots are taken before the call goes on, so they show what the printout had
    // prepared when it asked for the device.
    block_at_open.push_back(program_.print.OpenBlock);
    status_at_open.push_back(CurrentStatusRow());
    return inner_.Open();
  }
  bool Write(const BYTE* bytes, USHORT count) override {
    // Counted before the result is known. If the write at index 6 fails, seven calls are counted
    // here but the recorder holds six writes.
    ++write_calls;
    return inner_.Write(bytes, count);
  }
  bool Close() override {
    // The inner close runs first, so the recorder counts it even when this one then reports a lost
    // printout.
    const bool closed = inner_.Close();
    return closed && !lose_on_close;
  }

  std::vector<PrinterOpenBlock> block_at_open;
  std::vector<StatusRow> status_at_open;
  int write_calls = 0;
  bool lose_on_close = false;

 private:
  RecordingPrinter& inner_;
  const ProgramData& program_;
};

class PrintListingTest : public ::testing::Test {
 protected:
  PrintListingTest() {
    // The screen and printer calls go through the installed platform, so it must be in place
    // before a test paints or prints.
    InstallPlatform(&platform);
    host.printer = &printer;
    SetExampleHeaderRows(program);
    program.control.PathRow = Row("C:\\WORK\\*.*");
  }
  // The destructor body runs before the members are destroyed, so the platform is uninstalled
  // while it still exists.
  ~PrintListingTest() override { InstallPlatform(nullptr); }

  // Paints every row, each with its own text and attribute, the status row
  // with the path, as the viewer leaves it.
  void PaintScreen() {
    for (USHORT row = 0; row < kStatusRow; ++row) {
      const std::string text = "ROW " + std::to_string(row) + " AS THE VIEWER LEFT IT";
      // Row 0 gets attribute 0x10, row 1 gets 0x11 and so on, so a row that was moved, overwritten
      // or recoloured shows up in the comparison.
      const BYTE attribute = static_cast<BYTE>(0x10 + row);
      VioWrtCharStrAtt(Row(text).data(), kRowLength, row, 0, &attribute, 0);
    }
    VioWrtCharStrAtt(program.control.PathRow.data(), kRowLength, kStatusRow, 0, &InfoAttr, 0);
  }

  // Text and attributes of the rows above the status row in one string, to be compared before and
  // after a printout.
  std::string ScreenAboveStatus() const {
    std::string dump;
    for (int row = 0; row < kStatusRow; ++row) {
      dump += ScreenRowText(platform, row) + " " + ScreenRowAttributes(platform, row) + "\n";
    }
    return dump;
  }

  // What a full printout of the list sends, one string per write.
  std::vector<std::string> ExpectedWrites(const std::vector<std::string>& entry_lines) const {
    // Seven writes come before the entries, two belong to each entry and one ends the printout: 7
    // + 2 * 1 + 1 = 10 for a single entry. The indexes and counts in the tests below rest on this
    // layout.
    std::vector<std::string> writes = {Text(program.screen.TitleRow),
                                       kCrLf,
                                       Text(program.screen.VolumeRow),
                                       kCrLf,
                                       Text(program.control.PathRow),
                                       kCrLf,
                                       kCrLf};
    for (const std::string& line : entry_lines) {
      writes.push_back(line);
      writes.push_back(kCrLf);
    }
    writes.push_back(kCrLf);
    return writes;
  }

  // The order of these members matters: the platform is built from the host, and the printer keeps
  // references to the host's recorder and to the program, so those must be constructed first and
  // destroyed last.
  StatusWatchingHost host;
  Platform platform{host};
  ProgramData program;
  RecordingPrinter& recording = host.recording_printer;
  WatchingPrinter printer{host.recording_printer, program};
};

TEST_F(PrintListingTest, OpenBlockStartsWithTheDeviceAndItsOpenArguments) {
  // A fresh ProgramData already holds these values. The other tests compare the block with a
  // default one to show that a printout has put them back.
  const PrinterOpenBlock& block = program.print.OpenBlock;
  EXPECT_EQ(std::string(block.DeviceName.data(), block.DeviceName.size()),
            std::string("LPT1\0", 5));
  EXPECT_EQ(block.Handle, 0xFFFF);
  EXPECT_EQ(block.ActionTaken, 0);
  EXPECT_EQ(block.InitialSize, 0u);
  EXPECT_EQ(block.Attribute, 0x0020);
  EXPECT_EQ(block.OpenFlag, 0x0011);
  EXPECT_EQ(block.OpenMode, 0x00C1);
  EXPECT_EQ(block.Reserved, 0u);
  EXPECT_EQ(block.BytesWritten, 0);
}

TEST_F(PrintListingTest, ARowHoldingCrLfIsOneWriteAndItsLineEndAnother) {
  // A host name can put CR and LF into the path row; the printer tells them
  // from the line end only because the line end is a write of its own.
  program.control.PathRow = Row("C:\\A\r\nFORGED LINE\r\n\\*.*");
  AppendEntry(program, MakeRecord("README  .TXT", 1234));

  PrintListing(program);

  ASSERT_EQ(recording.writes.size(), 10u);
  // Writes 0 and 2 are the title and volume rows with their line ends at 1 and 3, which puts the
  // path row at 4.
  EXPECT_EQ(recording.writes[4], Text(program.control.PathRow));
  EXPECT_EQ(recording.writes[4].size(), kRowLength);
  EXPECT_EQ(recording.writes[5], kCrLf);
  // Whole writes are compared, so the CR and LF inside the path row do not count. The six are
  // three after the header rows, one empty line, one after the entry and one at the end.
  EXPECT_EQ(std::count(recording.writes.begin(), recording.writes.end(), kCrLf), 6);
}

TEST_F(PrintListingTest, OneEntryPrintsHeaderRowsEntryAndEmptyLinesByteForByte) {
  AppendEntry(program, MakeRecord("README  .TXT", 1234, FILE_ARCHIVED | FILE_READONLY,
                                  PackDate(1988, 4, 25), PackTime(13, 5)));
  PaintScreen();

  PrintListing(program);

  const std::string entry = "README  .TXT    RA    1234 04/25/88 13:05 ";
  ASSERT_EQ(entry.size(), kLineLength);
  // Every row and every line end is a write of its own.
  EXPECT_EQ(recording.writes, ExpectedWrites({entry}));
  std::string printed;
  for (const std::string& write : recording.writes) {
    printed += write;
  }
  EXPECT_EQ(printed,
            " DIRVIEW 0.1.0 - DIRECTORY VIEWER                       SYS DATE: 07/09/03 14:05\r\n"
            "VOLSER: DATA        04/25/88 13:05  (OS2/ID:01020304)      1,234,567 BYTES FREE \r\n"
            "C:\\WORK\\*.*                                                                     \r\n"
            "\r\n"
            "README  .TXT    RA    1234 04/25/88 13:05 \r\n"
            "\r\n");
  EXPECT_EQ(printed.size(), 3 * (80 + 2) + 2 + 42 + 2 + 2);

  EXPECT_EQ(printer.status_at_open, std::vector<StatusRow>{PrintingStatus()});
  EXPECT_EQ(recording.opens, 1);
  EXPECT_EQ(recording.closes, 1);
  EXPECT_TRUE(host.beeps.empty());
  EXPECT_TRUE(host.sleeps.empty());
  EXPECT_EQ(CurrentStatusRow(), PathStatus(program));
  // The block is back at its initial values after a good printout, ready for the next open.
  EXPECT_EQ(program.print.OpenBlock, PrinterOpenBlock{});
}

TEST_F(PrintListingTest, FollowsTheSortedListFromItsHeadWhateverPageIsShown) {
  std::vector<std::pair<ULONG, std::string>> by_size;
  for (int i = 0; i < 40; ++i) {
    // Twelve characters and the terminator: ENTRY, two digits, a space and the extension with its
    // dot.
    char name[13];
    std::snprintf(name, sizeof name, "ENTRY%02d .DAT", i);
    // Distinct sizes in an order unlike the names'.
    const ULONG size = static_cast<ULONG>((i * 17 % 40 + 1) * 100);
    AppendEntry(program, MakeRecord(name, size));
    by_size.emplace_back(size, name);
  }
  // Pairs compare by their first member, so this is the order expected from the sort by size.
  std::sort(by_size.begin(), by_size.end());

  // Sorted by size, then the second page shown.
  program.list.TopNode = program.list.HeadNode;
  RunSortNamed(program, "size");
  // The head is read only after the sort, so the walk follows the sorted links; kPageSize steps
  // lead to the first entry of the second page.
  USHORT second_page = program.list.HeadNode;
  for (int i = 0; i < kPageSize; ++i) {
    second_page = NodeAt(program, second_page).next;
  }
  program.list.TopNode = second_page;
  PaintScreen();
  const std::string screen_before = ScreenAboveStatus();

  PrintListing(program);

  ASSERT_EQ(recording.writes.size(), 7u + 2 * 40 + 1);
  std::vector<std::string> printed_names;
  for (std::size_t i = 0; i < 40; ++i) {
    // Entry i is write 7 + 2 * i, after the seven header writes and with a line end between
    // entries: entry 1 is write 9.
    const std::string& line = recording.writes[7 + 2 * i];
    ASSERT_EQ(line.size(), kLineLength);
    printed_names.push_back(line.substr(0, kNormalizedNameLength));
  }
  std::vector<std::string> smallest_first;
  for (const auto& entry : by_size) {
    smallest_first.push_back(entry.second);
  }
  EXPECT_EQ(printed_names, smallest_first);

  // The printout walks the list without moving the shown page.
  EXPECT_EQ(program.list.TopNode, second_page);
  EXPECT_EQ(ScreenAboveStatus(), screen_before);
  EXPECT_EQ(CurrentStatusRow(), PathStatus(program));
}

TEST_F(PrintListingTest, RefusedOpenIsReportedAndNothingIsWrittenOrClosed) {
  AppendEntry(program, MakeRecord("README  .TXT", 1234));
  PaintScreen();
  const std::string screen_before = ScreenAboveStatus();
  recording.refuse_open = true;

  PrintListing(program);

  EXPECT_EQ(printer.status_at_open, std::vector<StatusRow>{PrintingStatus()});
  // The status row is captured when the program sleeps, which is when the user can read the
  // message; by the time PrintListing returns, the path is shown again.
  EXPECT_EQ(host.status_at_sleep,
            std::vector<StatusRow>{PrintingStatus(" OPEN ERROR ON LPT1 - PRINT TERMINATED !")});
  EXPECT_EQ(host.beeps, (std::vector<std::pair<USHORT, USHORT>>{{1500, 300}}));
  EXPECT_EQ(host.sleeps, std::vector<ULONG>{4000});
  EXPECT_EQ(printer.write_calls, 0);
  // A refused open leaves nothing to close, unlike a failed write, after which the device is
  // closed once.
  EXPECT_EQ(recording.closes, 0);
  EXPECT_EQ(program.print.OpenBlock, PrinterOpenBlock{});
  EXPECT_EQ(CurrentStatusRow(), PathStatus(program));
  EXPECT_EQ(ScreenAboveStatus(), screen_before);

  // The next printout tries the device again with the same arguments.
  recording.refuse_open = false;
  PrintListing(program);
  // Both opens saw the default block, so the refused one left no trace in the arguments.
  EXPECT_EQ(printer.block_at_open, std::vector<PrinterOpenBlock>(2, PrinterOpenBlock{}));
  EXPECT_EQ(recording.writes.size(), 10u);
}

TEST_F(PrintListingTest, FailedWriteEndsThePrintoutWhereverItHappens) {
  // Title row, its line end, the empty line, the entry line, the last line end.
  for (const int failing : {0, 1, 6, 7, 9}) {
    SCOPED_TRACE("failing write " + std::to_string(failing));
    // Host, platform and program are new in each round, because beeps, sleeps and recorded writes
    // would otherwise add up across rounds.
    StatusWatchingHost fresh_host;
    Platform fresh_platform{fresh_host};
    InstallPlatform(&fresh_platform);
    ProgramData fresh_program;
    fresh_program.control.PathRow = program.control.PathRow;
    WatchingPrinter watching{fresh_host.recording_printer, fresh_program};
    fresh_host.printer = &watching;
    RecordingPrinter& inner = fresh_host.recording_printer;
    AppendEntry(fresh_program, MakeRecord("README  .TXT", 1234));
    inner.fail_write_index = failing;

    PrintListing(fresh_program);

    // The printout stops at the first failure: for index 6 the call count is 7, and no line end or
    // further row is tried afterwards.
    EXPECT_EQ(watching.write_calls, failing + 1);
    EXPECT_EQ(inner.writes.size(), static_cast<std::size_t>(failing));
    EXPECT_EQ(fresh_host.status_at_sleep,
              std::vector<StatusRow>{PrintingStatus(" WRITE ERROR ON LPT1 - PRINT TERMINATED !")});
    EXPECT_EQ(fresh_host.beeps, (std::vector<std::pair<USHORT, USHORT>>{{1500, 300}}));
    EXPECT_EQ(fresh_host.sleeps, std::vector<ULONG>{4000});
    EXPECT_EQ(inner.closes, 1);
    EXPECT_EQ(fresh_program.print.OpenBlock, PrinterOpenBlock{});
    EXPECT_EQ(CurrentStatusRow(), PathStatus(fresh_program));

    // A second printout opens afresh, with the same arguments, and prints it all.
    inner.writes.clear();
    // The failing index is still set, so the ten writes below also need the recorder not to fail a
    // second time.
    PrintListing(fresh_program);
    EXPECT_EQ(inner.opens, 2);
    EXPECT_EQ(watching.block_at_open, std::vector<PrinterOpenBlock>(2, PrinterOpenBlock{}));
    EXPECT_EQ(inner.writes.size(), 10u);
    EXPECT_EQ(inner.closes, 2);
    // Still the one pause from the first printout, so the second reported no error.
    EXPECT_EQ(fresh_host.sleeps.size(), 1u);
  }
  // The last round's platform went out of scope with the loop body, so the fixture's own is
  // installed again.
  InstallPlatform(&platform);
}

TEST_F(PrintListingTest, PrintoutLostOnClosingIsReportedAsAWriteError) {
  AppendEntry(program, MakeRecord("README  .TXT", 1234));
  printer.lose_on_close = true;

  PrintListing(program);

  // The ten writes were all accepted; the loss shows only in the result of the close, which
  // therefore has to be checked.
  EXPECT_EQ(recording.writes.size(), 10u);
  EXPECT_EQ(recording.closes, 1);
  EXPECT_EQ(host.status_at_sleep,
            std::vector<StatusRow>{PrintingStatus(" WRITE ERROR ON LPT1 - PRINT TERMINATED !")});
  EXPECT_EQ(host.beeps, (std::vector<std::pair<USHORT, USHORT>>{{1500, 300}}));
  EXPECT_EQ(host.sleeps, std::vector<ULONG>{4000});
  EXPECT_EQ(program.print.OpenBlock, PrinterOpenBlock{});
  EXPECT_EQ(CurrentStatusRow(), PathStatus(program));
}

TEST_F(PrintListingTest, WriteErrorIsReportedOnceEvenWhenTheCloseFailsToo) {
  AppendEntry(program, MakeRecord("README  .TXT", 1234));
  // Index 3 is the line end after the volume row, so the printout is cut off inside the header.
  recording.fail_write_index = 3;
  printer.lose_on_close = true;

  PrintListing(program);

  // A second report would add another pause to this list.
  EXPECT_EQ(host.sleeps, std::vector<ULONG>{4000});
  EXPECT_EQ(recording.closes, 1);
  EXPECT_EQ(program.print.OpenBlock, PrinterOpenBlock{});
}

}  // namespace
