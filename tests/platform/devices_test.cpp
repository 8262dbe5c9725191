/*
 * Drives the printer device through the DOS-style calls to open, write and close, with a recording
 * printer behind them that keeps what reaches it. A printout is one open handle: while it is open
 * a second open fails, and after the close the handle is invalid and the device can be opened
 * again. The printer's recorded opens, writes and closes show which calls got through.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/doscalls.h"
#include "platform/platform.h"
#include "support/test_host.h"

namespace {

// The platform is built from the host, so the host is declared first. The platform is uninstalled
// in the destructor's body, before either member is destroyed.
class DevicesTest : public ::testing::Test {
 protected:
  DevicesTest() { InstallPlatform(&platform); }
  ~DevicesTest() override { InstallPlatform(nullptr); }

  USHORT Open(const char* name, HFILE& handle) {
    USHORT action = 0;
    return DosOpen(name, &handle, &action, 0, 0, FILE_CREATE | FILE_OPEN, 0x00C1, 0);
  }

  TestHost host;
  Platform platform{host};
};

TEST_F(DevicesTest, OnlyLpt1IsADevice) {
  for (const char* name : {"LPT2", "LPT", "LPT1X", "LPT1 ", "", "C:\\LPT1", "PRN"}) {
    HFILE handle = 0;
    EXPECT_EQ(Open(name, handle), ERROR_FILE_NOT_FOUND) << name;
  }
  // None of the refused names may have reached the printer.
  EXPECT_EQ(host.recording_printer.opens, 0);
  HFILE handle = 0;
  ASSERT_EQ(Open("lpt1", handle), NO_ERROR);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(DosClose(handle), NO_ERROR);
}

TEST_F(DevicesTest, APrintoutIsOpenedWrittenAndClosedOnce) {
  HFILE handle = 0;
  ASSERT_EQ(Open("LPT1", handle), NO_ERROR);
  HFILE second = 0;
  EXPECT_EQ(Open("LPT1", second), ERROR_OPEN_FAILED);

  USHORT written = 99;
  EXPECT_EQ(DosWrite(handle, "AB\r\n", 4, &written), NO_ERROR);
  EXPECT_EQ(written, 4);
  written = 99;
  // A failed write must set the count to 0, hence the 99 put in before it.
  EXPECT_EQ(DosWrite(static_cast<HFILE>(handle + 1), "X", 1, &written), ERROR_INVALID_HANDLE);
  EXPECT_EQ(written, 0);

  // The write to the wrong handle never reached the printer, so "CD" is its write at index 1,
  // counting from zero.
  host.recording_printer.fail_write_index = 1;
  written = 99;
  EXPECT_EQ(DosWrite(handle, "CD", 2, &written), ERROR_WRITE_FAULT);
  EXPECT_EQ(written, 0);

  EXPECT_EQ(DosClose(static_cast<HFILE>(handle + 1)), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosClose(handle), NO_ERROR);
  EXPECT_EQ(DosClose(handle), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosWrite(handle, "X", 1, &written), ERROR_INVALID_HANDLE);
  EXPECT_EQ(host.recording_printer.writes, std::vector<std::string>{"AB\r\n"});
  EXPECT_EQ(host.recording_printer.opens, 1);
  EXPECT_EQ(host.recording_printer.closes, 1);

  // The next printout starts afresh.
  ASSERT_EQ(Open("LPT1", handle), NO_ERROR);
  EXPECT_EQ(DosClose(handle), NO_ERROR);
}

TEST_F(DevicesTest, APrinterThatCannotTakeAJobIsAnOpenError) {
  HFILE handle = 0;
  host.recording_printer.refuse_open = true;
  EXPECT_EQ(Open("LPT1", handle), ERROR_OPEN_FAILED);
  host.recording_printer.refuse_open = false;
  host.printer = nullptr;
  EXPECT_EQ(Open("LPT1", handle), ERROR_OPEN_FAILED);
  host.printer = &host.recording_printer;
  // Success here shows that the failed opens left no printout open, since that would refuse this
  // one too.
  ASSERT_EQ(Open("LPT1", handle), NO_ERROR);
  EXPECT_EQ(DosClose(handle), NO_ERROR);
}

}  // namespace
