// The real dirview under faults of its terminal and of its directory: a storm
// of resizes while paging, the terminal closed under it, a directory far
// larger than the list can hold.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"
#include "terminal_harness.h"

namespace fs = std::filesystem;

namespace {

class DirviewFaults : public ::testing::Test {
 protected:
  void MakeFiles(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = (dir / ("F" + std::to_string(100000 + i) + ".DAT")).string();
      const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }

  e2e::Terminal& Start() {
    e2e::TerminalOptions options;
    options.working_directory = dir.string();
    terminal = std::make_unique<e2e::Terminal>(options);
    EXPECT_TRUE(terminal->Start({DIRVIEW_BINARY}));
    return *terminal;
  }

  std::string NameOn(int row) const { return terminal->RowText(row).substr(1, 7); }

  TempDir temp{kShortTempPattern};
  const fs::path dir = temp.path();
  std::unique_ptr<e2e::Terminal> terminal;
};

TEST_F(DirviewFaults, ResizeStormWhilePagingLeavesTheRightScreen) {
  MakeFiles(100);
  e2e::Terminal& t = Start();
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) { return NameOn(4) == "F100000"; })) << t.Dump();
  const int sizes[][2] = {{20, 60}, {25, 80}, {40, 132}, {10, 30}, {26, 81}, {24, 79}};
  for (int i = 0; i < 40; ++i) {
    t.Resize(sizes[i % 6][0], sizes[i % 6][1]);
    if (i % 4 == 0) {
      t.Press(i % 8 == 0 ? "PgDn" : "PgUp");
    }
  }
  t.Resize(25, 80);
  t.Press("Home PgDn");
  // Entries: ".", "..", F100000 ...; the second page starts at entry 22.
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) { return NameOn(2) == "F100019"; })) << t.Dump();
  ASSERT_TRUE(t.WaitForQuiet(150));
  EXPECT_EQ(NameOn(22), "F100039");
  EXPECT_EQ(t.RowText(23).substr(0, 9), "<PGUP/DN>");
  EXPECT_TRUE(t.RowText(0).starts_with(" DIRVIEW "));
  EXPECT_EQ(t.Pid() > 0, true) << "still running";
  t.Press("Esc");
  const auto status = t.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

TEST_F(DirviewFaults, ClosedTerminalEndsTheProgramWithinASecond) {
  MakeFiles(5);
  for (const bool hang_up_signal : {false, true}) {
    e2e::Terminal& t = Start();
    ASSERT_TRUE(t.WaitForText(23, "<PGUP/DN>")) << t.Dump();
    const auto start = std::chrono::steady_clock::now();
    if (hang_up_signal) {
      t.Signal(SIGHUP);
    } else {
      t.CloseMaster();
    }
    const auto status = t.WaitForExit(1000);
    ASSERT_TRUE(status.has_value()) << (hang_up_signal ? "SIGHUP" : "master closed");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGHUP);
  }
}

TEST_F(DirviewFaults, ClosedStandardOutputIsRefusedInOneLine) {
  // Standard input stays the terminal; standard output is closed outright.
  e2e::Terminal t;
  ASSERT_TRUE(t.Start({"/bin/sh", "-c", "exec \"$0\" 1>&-", DIRVIEW_BINARY}));
  const auto status = t.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 2);
  EXPECT_NE(t.RowText(0).find("terminal"), std::string::npos) << t.Dump();
  EXPECT_EQ(t.RowText(1), std::string(80, ' ')) << "one line";
  EXPECT_FALSE(t.EverAltScreen());
}

TEST_F(DirviewFaults, HugeDirectorySaysTheListIsFullAndStaysResponsive) {
  MakeFiles(100000);
  e2e::Terminal& t = Start();
  ASSERT_TRUE(t.WaitForText(24, "LIST FULL - ONLY 1630 ENTRIES SHOWN !", 30000)) << t.Dump();
  EXPECT_TRUE(t.Cell(24, 0).blink);
  // The bell is written after the frame that shows the notice.
  EXPECT_TRUE(t.WaitFor([](const e2e::Terminal& screen) { return screen.Bells() >= 1; }))
      << "the notice rings the bell";
  t.Press("End");
  // Which 1,630 entries the directory gives first is its own affair; the last
  // page holds the 13 after 77 full pages.
  ASSERT_TRUE(t.WaitFor([&](const e2e::Terminal&) {
    return NameOn(14) != "       " && NameOn(15) == "       ";
  })) << t.Dump();
  // Any further bell for the notice would have come before the last page.
  EXPECT_EQ(t.Bells(), 1) << "the notice rings the bell once";
  t.Press("F1");
  ASSERT_TRUE(t.WaitForText(24, "C:\\tmp\\" + dir.filename().string() + "\\*.*"))
      << "the next status action puts the path row back\n"
      << t.Dump();
  t.Press("Esc");
  const auto status = t.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

}  // namespace
