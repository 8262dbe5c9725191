// The terminal host end to end: the presenter probe on an emulated xterm.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "terminal_harness.h"

namespace {

using e2e::ExitStatus;
using e2e::Terminal;
using e2e::TerminalOptions;

constexpr int kReportRow = 8;

// The compiled description of the terminal type "dumb", which has no cursor
// addressing.
std::filesystem::path DumbDescription() {
  for (const char* folder : {"/lib/terminfo", "/usr/share/terminfo", "/etc/terminfo"}) {
    const std::filesystem::path description = std::filesystem::path(folder) / "d" / "dumb";
    if (std::filesystem::exists(description)) {
      return description;
    }
  }
  return "/lib/terminfo/d/dumb";
}
constexpr int kStateRow = 9;
// Where the probe keeps its cursor.
constexpr int kCursorRow = 12;
constexpr int kCursorColumn = 34;

// The probe on a fresh terminal, its first screen shown.
class ProbeTest : public ::testing::Test {
 protected:
  // Holds the terminal's output, has the probe fault, and expects its end by
  // SIGABRT within `wait_ms`, the terminal's modes back.
  void ExpectFaultEndWhileOutputIsHeld(int wait_ms = e2e::kWaitLimit_ms) {
    ASSERT_TRUE(terminal->HoldOutput(true));
    terminal->Press("k");
    const auto status = terminal->WaitForExit(wait_ms);
    EXPECT_TRUE(terminal->HoldOutput(false));
    ASSERT_TRUE(status.has_value()) << "the fault's end waited for the terminal";
    EXPECT_EQ(status->signal, SIGABRT);
    const termios modes = terminal->Modes();
    EXPECT_NE(modes.c_lflag & ECHO, 0U);
    EXPECT_NE(modes.c_lflag & ICANON, 0U);
    EXPECT_NE(modes.c_iflag & ICRNL, 0U);
  }

  void StartProbe(TerminalOptions options = {},
                  const std::string& binary = PRESENTER_PROBE_BINARY) {
    // A terminal of 24 rows shows the last row on its own last one.
    const int last_row = std::min(options.rows, 25) - 1;
    terminal = std::make_unique<Terminal>(std::move(options));
    ASSERT_TRUE(terminal->Start({binary}));
    ASSERT_TRUE(terminal->WaitForText(0, "ATTR 47")) << terminal->Dump();
    ASSERT_TRUE(terminal->WaitForText(last_row, "Z")) << terminal->Dump();
  }

  // Presses a key and waits for the probe to report it; gives the report.
  std::string PressAndReport(const std::string& key) {
    if (!terminal->Press(key)) {
      return "unknown key name " + key;
    }
    return WaitForReport(key);
  }

  // Sends the bytes of a key and waits for the probe to report it.
  std::string SendAndReport(const std::string& bytes) {
    terminal->SendBytes(bytes);
    return WaitForReport(bytes.substr(bytes.starts_with('\x1b') ? 1 : 0));
  }

  // Waits for the next report; gives it. A frame may reach the terminal in
  // several writes, the new count before the rest of the row: the report is
  // whole once the cursor is back in its place, which curses moves it to last.
  std::string WaitForReport(const std::string& what) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "KEY %04d", ++reports);
    const bool reported = terminal->WaitFor([&](const Terminal& t) {
      return t.RowText(kReportRow).find(expected) != std::string::npos &&
             t.CursorRow() == kCursorRow && t.CursorColumn() == kCursorColumn;
    });
    if (!reported) {
      return "no report " + std::string(expected) + " for " + what + ":\n" + terminal->Dump();
    }
    return terminal->RowText(kReportRow).substr(0, 24);
  }

  // Uses the same format string as the probe, so the two must stay alike: Report(1, 0x61, 0x1E)
  // gives "KEY 0001 CHAR 61 SCAN 1E".
  static std::string Report(int count, int character, int scan) {
    char text[32];
    std::snprintf(text, sizeof text, "KEY %04d CHAR %02X SCAN %02X", count, character, scan);
    return text;
  }

  // The terminal after the program ended: normal screen, cursor shown, the
  // cursor keys in normal mode, line editing and echo back on.
  void ExpectTerminalGivenBack() {
    // Call this only after the exit has been seen; until then the program may still be restoring
    // the terminal.
    EXPECT_FALSE(terminal->AltScreen()) << terminal->Dump();
    EXPECT_TRUE(terminal->CursorVisible());
    // The emulator encodes the key by its current mode: in application mode, Up would be ESC O A
    // instead.
    EXPECT_EQ(terminal->KeyBytes("Up"), "\x1b[A");
    // These flags are tested one by one, as they are what line editing, echo, signal keys and
    // line-end translation depend on.
    const termios modes = terminal->Modes();
    EXPECT_NE(modes.c_lflag & ECHO, 0U);
    EXPECT_NE(modes.c_lflag & ICANON, 0U);
    EXPECT_NE(modes.c_lflag & ISIG, 0U);
    EXPECT_NE(modes.c_iflag & ICRNL, 0U);
    EXPECT_NE(modes.c_oflag & OPOST, 0U);
  }

  // A terminal that reads nothing (a stopped terminal window or multiplexer)
  // and whose buffer is full: a fault or an ending signal ends the program at
  // once, and once the terminal reads again it is given back whole, the
  // alternate screen left, whether or not the terminal can be opened again.
  void ExpectEndWhileTheTerminalReadsNothing(int signal_number) {
    SCOPED_TRACE(signal_number);
    terminal->HoldReading(true);
    // Every resize notice redraws the whole screen.
    for (int round = 0; round < 5000 && !terminal->OutputFull(); ++round) {
      terminal->Signal(SIGWINCH);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(terminal->OutputFull()) << "the terminal's buffer never filled";
    terminal->Signal(signal_number);
    const auto status = terminal->WaitForExit();
    terminal->HoldReading(false);
    ASSERT_TRUE(status.has_value()) << "the end waited for the terminal";
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, signal_number);
    ASSERT_TRUE(terminal->WaitForExit().has_value());
    ExpectTerminalGivenBack();
  }

  std::unique_ptr<Terminal> terminal;
  // Runs in step with the probe's own count. The keys f, p and c are not reported by the probe, so
  // tests press them directly and not through PressAndReport.
  int reports = 0;
};

TEST_F(ProbeTest, PaintsTheAttributesGlyphsAndCursor) {
  StartProbe();
  // The expected values follow from the probe's attribute bytes. In 0x9C the low digit C is bright
  // red, colour 9 here; the high digit 9 is the blink bit plus 1 for blue.
  struct Expected {
    int row;
    int foreground;
    int background;
    bool blink;
  };
  // 256 colours: bright is the bright colour, not bold.
  const Expected rows[] = {
      {0, e2e::kWhite, e2e::kRed, false},
      {1, e2e::kWhite, e2e::kBlue, false},
      {2, 9, e2e::kBlue, true},
      {3, e2e::kYellow, e2e::kBlack, false},
      {4, e2e::kWhite, e2e::kBlack, false},
  };
  for (const Expected& expected : rows) {
    SCOPED_TRACE(terminal->RowText(expected.row));
    // The text covers only the first few columns; 40 and 79 are padding, which must carry the
    // attribute too.
    for (int column : {0, 40, 79}) {
      const e2e::ScreenCell cell = terminal->Cell(expected.row, column);
      EXPECT_EQ(cell.foreground, expected.foreground) << "column " << column;
      EXPECT_EQ(cell.background, expected.background) << "column " << column;
      EXPECT_EQ(cell.blink, expected.blink) << "column " << column;
      EXPECT_FALSE(cell.bold) << "column " << column;
    }
  }
  EXPECT_TRUE(terminal->RowText(5).starts_with("►é╔░ GLYPHS")) << terminal->RowText(5);
  // The bottom right cell is checked by itself because writing it can make a terminal scroll.
  EXPECT_EQ(terminal->Cell(24, 79).text, "Z");
  EXPECT_EQ(terminal->Cell(24, 79).background, e2e::kBlue);
  EXPECT_TRUE(terminal->AltScreen());
  EXPECT_TRUE(terminal->CursorVisible());
  EXPECT_EQ(terminal->CursorRow(), kCursorRow);
  EXPECT_EQ(terminal->CursorColumn(), kCursorColumn);
}

TEST_F(ProbeTest, BrightIsBoldOnAnEightColourTerminal) {
  // With eight colours there is no colour 9, so the bright red of attribute 0x9C has to appear as
  // red plus bold.
  StartProbe({.term = "xterm"});
  const e2e::ScreenCell status = terminal->Cell(2, 0);
  EXPECT_EQ(status.foreground, e2e::kRed);
  EXPECT_EQ(status.background, e2e::kBlue);
  EXPECT_TRUE(status.bold);
  EXPECT_TRUE(status.blink);
  EXPECT_EQ(terminal->Cell(0, 0).background, e2e::kRed);
  EXPECT_FALSE(terminal->Cell(0, 0).bold);
}

TEST_F(ProbeTest, WithoutColoursABackgroundIsReverseVideo) {
  StartProbe({.term = "vt100"});
  const e2e::ScreenCell header = terminal->Cell(0, 0);
  EXPECT_TRUE(header.reverse);
  EXPECT_FALSE(header.bold);
  const e2e::ScreenCell status = terminal->Cell(2, 0);
  EXPECT_TRUE(status.reverse);
  EXPECT_TRUE(status.bold);
  EXPECT_TRUE(status.blink);
  // Rows 3 and 4 have a black background, so nothing may be reversed there.
  for (int row : {3, 4}) {
    EXPECT_FALSE(terminal->Cell(row, 0).reverse) << "row " << row;
  }
}

TEST_F(ProbeTest, GlyphsHaveAsciiStandInsWhereTheLocaleIsNotUtf8) {
  StartProbe({.locale = "C"});
  EXPECT_EQ(terminal->RowText(5).substr(0, 11), ">e+# GLYPHS");
}

TEST_F(ProbeTest, KeysGiveTheirCharacterAndScanCodes) {
  StartProbe();
  struct KeyCase {
    const char* name;
    int character;
    int scan;
  };
  // Keys without a character give 0 and are told apart by scan code alone; é is the opposite, with
  // code-page character 0x82 and scan code 0. Esc is followed by a here, the same bytes many
  // terminals send for Alt-a, so it matters that each report is awaited before the next key is
  // sent.
  const KeyCase cases[] = {
      {"PgUp", 0x00, 0x49},      {"PgDn", 0x00, 0x51},  {"Home", 0x00, 0x47},
      {"End", 0x00, 0x4F},       {"F1", 0x00, 0x3B},    {"F2", 0x00, 0x3C},
      {"F3", 0x00, 0x3D},        {"F4", 0x00, 0x3E},    {"F5", 0x00, 0x3F},
      {"F9", 0x00, 0x43},        {"Esc", 0x1B, 0x01},   {"a", 0x61, 0x1E},
      {"A", 0x41, 0x1E},         {"Enter", 0x0D, 0x1C}, {"Backspace", 0x08, 0x0E},
      {"Tab", 0x09, 0x0F},       {"Up", 0x00, 0x48},    {"Right", 0x00, 0x4D},
      {"F10", 0x00, 0x44},       {"F12", 0x00, 0x86},   {"Shift-F1", 0x00, 0x54},
      {"Ctrl-PgDn", 0x00, 0x76}, {"Alt-a", 0x00, 0x1E}, {"é", 0x82, 0x00},
      {"Esc", 0x1B, 0x01},
  };
  for (const KeyCase& c : cases) {
    // Kept apart from the comparison because the call advances reports, and the order in which one
    // call's arguments are evaluated is not fixed.
    const std::string report = PressAndReport(c.name);
    EXPECT_EQ(report, Report(reports, c.character, c.scan)) << c.name;
  }
}

// Reports give no key; a sequence of a key without a name is one key, never
// nothing, never several.
TEST_F(ProbeTest, ReportsAreNoKeysAndSequencesOfNoNamedKeyOneKeyEach) {
  StartProbe();
  EXPECT_EQ(SendAndReport("\x1b[99~"), Report(1, 0x00, 0x00));   // an unknown function key
  terminal->SendBytes("\x1b[<0;10;5M");                          // a mouse report
  terminal->SendBytes("\x1b[M !!");                              // an old-style mouse report
  terminal->SendBytes("\x1b]11;rgb:0/0/0\x07");                  // a colour report
  EXPECT_EQ(SendAndReport("\x1b[1;5Z"), Report(2, 0x00, 0x00));  // Ctrl-Tab
  EXPECT_EQ(PressAndReport("a"), Report(3, 0x61, 0x1E));
}

// The sequences of xterm, VTE, tmux, screen, rxvt and the Linux console give
// the same codes whatever the terminal description names.
TEST_F(ProbeTest, SequencesOfEveryTerminalGiveTheirCodesUnderEveryDescription) {
  struct SequenceCase {
    const char* bytes;
    int character;
    int scan;
  };
  const SequenceCase cases[] = {
      {"\x1b[5~", 0x00, 0x49},   {"\x1b[6~", 0x00, 0x51},    {"\x1b[1~", 0x00, 0x47},
      {"\x1b[7~", 0x00, 0x47},   {"\x1b[H", 0x00, 0x47},     {"\x1bOH", 0x00, 0x47},
      {"\x1b[4~", 0x00, 0x4F},   {"\x1b[8~", 0x00, 0x4F},    {"\x1b[F", 0x00, 0x4F},
      {"\x1bOF", 0x00, 0x4F},    {"\x1bOP", 0x00, 0x3B},     {"\x1bOS", 0x00, 0x3E},
      {"\x1b[11~", 0x00, 0x3B},  {"\x1b[15~", 0x00, 0x3F},   {"\x1b[20~", 0x00, 0x43},
      {"\x1b[[A", 0x00, 0x3B},   {"\x1b[[E", 0x00, 0x3F},    {"\x1b[1;2P", 0x00, 0x54},
      {"\x1b[1;5D", 0x00, 0x73}, {"\x1b[5;5~", 0x00, 0x84},  {"\x1b[5;2~", 0x00, 0x49},
      {"\x1b[1;3P", 0x00, 0x68}, {"\x1b[15;5~", 0x00, 0x62}, {"\x1b\x1b[5~", 0x00, 0x99},
      {"\x1b[99~", 0x00, 0x00},  {"\x13", 0x13, 0x1F},       {"\x11", 0x11, 0x10},
      {"\x1bx", 0x00, 0x2D},
  };
  for (const char* term : {"xterm-256color", "screen", "tmux-256color", "rxvt", "vt100"}) {
    SCOPED_TRACE(term);
    StartProbe({.term = term});
    reports = 0;
    for (const SequenceCase& c : cases) {
      const std::string report = SendAndReport(c.bytes);
      EXPECT_EQ(report, Report(reports, c.character, c.scan)) << "ESC" << (c.bytes + 1);
    }
    // The lone Esc is still Esc.
    const std::string report = PressAndReport("Esc");
    EXPECT_EQ(report, Report(reports, 0x1B, 0x01));
  }
}

TEST_F(ProbeTest, BytesThatAreNoCharacterAreNoKeysAndKeepTheProgramGoing) {
  StartProbe();
  // One at a time, as a terminal in another encoding would send them.
  for (int i = 0; i < 80; ++i) {
    // The byte 0xFF occurs nowhere in valid UTF-8, so it can neither be a character nor begin one.
    terminal->SendBytes("\xff");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(terminal->WaitForExit(200).has_value()) << "ended by bytes it could not read";
  EXPECT_EQ(PressAndReport("a"), Report(1, 0x61, 0x1E));
}

TEST_F(ProbeTest, CtrlCIsASignalNotAKey) {
  StartProbe();
  terminal->Press("Ctrl-C");
  const auto status = terminal->WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGINT);
  ExpectTerminalGivenBack();
}

TEST_F(ProbeTest, TheBellRings) {
  StartProbe();
  EXPECT_EQ(terminal->Bells(), 0);
  PressAndReport("b");
  // The probe writes its report before it beeps, so the bell may arrive after PressAndReport
  // returns and needs a wait of its own.
  EXPECT_TRUE(terminal->WaitFor([](const Terminal& t) { return t.Bells() == 1; }));
  PressAndReport("b");
  EXPECT_TRUE(terminal->WaitFor([](const Terminal& t) { return t.Bells() == 2; }));
}

TEST_F(ProbeTest, ASmallTerminalSaysSoAndTheScreenComesBack) {
  StartProbe();
  terminal->Resize(20, 60);
  ASSERT_TRUE(terminal->WaitForText(0, "dirview needs 80 x 24; the terminal is 60 x 20"))
      << terminal->Dump();
  for (int row = 1; row < 20; ++row) {
    EXPECT_EQ(terminal->RowText(row), std::string(60, ' ')) << "row " << row;
  }
  terminal->Resize(25, 80);
  ASSERT_TRUE(terminal->WaitForText(0, "ATTR 47")) << terminal->Dump();
  EXPECT_TRUE(terminal->WaitForText(24, "Z"));
  EXPECT_EQ(terminal->Cell(2, 5).background, e2e::kBlue);
  // The resizes were no keys.
  EXPECT_EQ(PressAndReport("a"), Report(1, 0x61, 0x1E));
}

// Rows 0-22 where they are, the key-help row (23) left out, row 24 on the
// terminal's last row: its cells, its colours and the cursor on it.
TEST_F(ProbeTest, ATerminalOfTwentyFourRowsShowsTheScreenWithoutItsKeyHelpRow) {
  StartProbe({.rows = 24});
  const std::string last_row = std::string(79, '-') + "Z";
  const auto shows_short = [&](const Terminal& t) {
    return t.RowText(0).starts_with("ATTR 47") && t.RowText(23) == last_row;
  };
  const auto shows_whole = [&](const Terminal& t) {
    return t.RowText(0).starts_with("ATTR 47") && t.RowText(23).starts_with("KEY HELP") &&
           t.RowText(24) == last_row;
  };
  const auto expect_short = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(terminal->WaitFor(shows_short)) << terminal->Dump();
    EXPECT_EQ(terminal->Rows(), 24);
    for (int column : {0, 79}) {
      EXPECT_EQ(terminal->Cell(23, column).foreground, e2e::kWhite);
      EXPECT_EQ(terminal->Cell(23, column).background, e2e::kBlue);
      EXPECT_EQ(terminal->Cell(0, column).background, e2e::kRed);
      EXPECT_EQ(terminal->Cell(2, column).background, e2e::kBlue);
      EXPECT_TRUE(terminal->Cell(2, column).blink);
    }
    EXPECT_TRUE(terminal->RowText(8).starts_with("KEY 0000")) << terminal->Dump();
  };
  expect_short("at the start");
  EXPECT_EQ(terminal->Output().find("KEY HELP"), std::string::npos) << "the key-help row was sent";
  EXPECT_EQ(terminal->CursorRow(), kCursorRow);
  EXPECT_EQ(terminal->CursorColumn(), kCursorColumn);

  const auto cursor_at = [](int row, int column) {
    return [row, column](const Terminal& t) {
      return t.CursorRow() == row && t.CursorColumn() == column;
    };
  };
  // The cursor on row 24 stands on the terminal's row 23.
  ASSERT_TRUE(terminal->Press("m"));
  ASSERT_TRUE(terminal->WaitFor(cursor_at(23, 10)))
      << terminal->CursorRow() << "," << terminal->CursorColumn();

  // One row more shows the whole screen, the cursor on row 24; one row less
  // leaves the key-help row out again.
  terminal->Resize(25, 80);
  ASSERT_TRUE(terminal->WaitFor(shows_whole)) << terminal->Dump();
  EXPECT_EQ(terminal->Cell(23, 0).background, e2e::kRed);
  EXPECT_EQ(terminal->Cell(24, 0).background, e2e::kBlue);
  EXPECT_TRUE(terminal->WaitFor(cursor_at(24, 10)))
      << terminal->CursorRow() << "," << terminal->CursorColumn();
  terminal->Resize(24, 80);
  ASSERT_TRUE(terminal->WaitFor(shows_short)) << terminal->Dump();
  EXPECT_TRUE(terminal->WaitFor(cursor_at(23, 10)))
      << terminal->CursorRow() << "," << terminal->CursorColumn();
  EXPECT_EQ(terminal->Cell(23, 0).background, e2e::kBlue);

  ASSERT_TRUE(terminal->Press("m"));
  ASSERT_TRUE(terminal->WaitFor(cursor_at(kCursorRow, kCursorColumn)));
  // Wider is still 24 rows; narrower is too small.
  terminal->Resize(24, 100);
  ASSERT_TRUE(terminal->WaitFor([&](const Terminal& t) {
    return t.RowText(23).starts_with(last_row) && t.RowText(23).substr(80) == std::string(20, ' ');
  })) << terminal->Dump();
  terminal->Resize(24, 79);
  ASSERT_TRUE(terminal->WaitForText(0, "dirview needs 80 x 24; the terminal is 79 x 24"))
      << terminal->Dump();
  terminal->Resize(23, 80);
  ASSERT_TRUE(terminal->WaitForText(0, "dirview needs 80 x 24; the terminal is 80 x 23"))
      << terminal->Dump();
  terminal->Resize(24, 80);
  expect_short("after a terminal too small");
  // The resizes were no keys.
  EXPECT_EQ(PressAndReport("a"), Report(1, 0x61, 0x1E));
}

TEST_F(ProbeTest, ALargerTerminalShowsTheScreenAtTheTopLeft) {
  StartProbe();
  terminal->Resize(30, 100);
  // Row 24 is plain ASCII, 79 dashes and a Z, so the byte position 79 is also the column.
  ASSERT_TRUE(terminal->WaitFor([](const Terminal& t) {
    return t.RowText(0).starts_with("ATTR 47") && t.RowText(24).find('Z') == 79;
  })) << terminal->Dump();
  EXPECT_EQ(terminal->Cell(0, 79).background, e2e::kRed);
  // Column 80 is the first one outside the program's screen; the red of the header must not run on
  // into it.
  EXPECT_EQ(terminal->Cell(0, 80).background, e2e::kDefaultColour);
  EXPECT_EQ(terminal->RowText(0).substr(80), std::string(20, ' '));
  EXPECT_EQ(terminal->RowText(27), std::string(100, ' '));
}

TEST_F(ProbeTest, ChangesShowWhileTheProgramComputesOrSleeps) {
  StartProbe();
  terminal->Press("w");
  // The program computes for 1.5 s after writing BUSY and writes nothing more.
  EXPECT_TRUE(terminal->WaitForText(kStateRow, "BUSY", 1000)) << terminal->Dump();
  EXPECT_TRUE(terminal->WaitForText(kStateRow, "DONE")) << terminal->Dump();
  terminal->Press("s");
  EXPECT_TRUE(terminal->WaitForText(kStateRow, "SLEEPING", 1000)) << terminal->Dump();
  // A resize during the sleep still redraws.
  terminal->Resize(20, 60);
  EXPECT_TRUE(terminal->WaitForText(0, "dirview needs", 1000)) << terminal->Dump();
  terminal->Resize(25, 80);
  EXPECT_TRUE(terminal->WaitForText(0, "ATTR 47", 1000)) << terminal->Dump();
  EXPECT_TRUE(terminal->WaitForText(kStateRow, "AWAKE")) << terminal->Dump();
}

TEST_F(ProbeTest, DosExitGivesTheTerminalBackWithTheResultCode) {
  StartProbe();
  terminal->Press("x");
  const auto status = terminal->WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 3);
  ExpectTerminalGivenBack();
}

TEST_F(ProbeTest, AFaultEndsTheProgramWithTheTerminalGivenBack) {
  StartProbe();
  terminal->Press("k");
  const auto status = terminal->WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGABRT);
  ExpectTerminalGivenBack();
}

// A terminal that takes no output (suspended, as by Ctrl-S on a terminal
// with flow control) keeps neither the fault's end waiting nor the modes.
TEST_F(ProbeTest, AFaultEndsTheProgramWhileTheTerminalTakesNoOutput) {
  StartProbe();
  ExpectFaultEndWhileOutputIsHeld(5000);
}

// The probe run by the user nobody, who may not open the test's terminal
// again: a handler that gives the terminal back has only standard output.
class OtherUsersProbeTest : public ProbeTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "only root can run the probe as another user on its terminal";
    }
    ::chmod(folder.path().c_str(), 0755);
    binary = e2e::ReachableCopyOf(PRESENTER_PROBE_BINARY, folder.path().string());
  }

  void StartOtherUsersProbe() { StartProbe({.unprivileged = true}, binary); }

  TempDir folder;
  std::string binary;
};

// A terminal that takes no output, the terminal not to be opened again: the
// fault's end neither waits for the terminal nor leaves its modes broken.
TEST_F(OtherUsersProbeTest, AFaultEndsTheProgramWhileTheTerminalTakesNoOutput) {
  StartOtherUsersProbe();
  ExpectFaultEndWhileOutputIsHeld();
}

TEST_F(ProbeTest, AnEndWhileTheTerminalReadsNothingGivesItBackWhole) {
  for (const int signal_number : {SIGABRT, SIGSEGV, SIGTERM, SIGINT}) {
    StartProbe();
    ExpectEndWhileTheTerminalReadsNothing(signal_number);
  }
}

TEST_F(OtherUsersProbeTest, AnEndWhileTheTerminalReadsNothingGivesItBackWhole) {
  for (const int signal_number : {SIGABRT, SIGSEGV, SIGTERM, SIGINT}) {
    StartOtherUsersProbe();
    ExpectEndWhileTheTerminalReadsNothing(signal_number);
  }
}

TEST_F(ProbeTest, SignalsEndTheProgramWithTheTerminalGivenBack) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    SCOPED_TRACE(signal_number);
    StartProbe();
    terminal->Signal(signal_number);
    const auto status = terminal->WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, signal_number);
    ExpectTerminalGivenBack();
  }
}

TEST_F(ProbeTest, ClosingTheTerminalEndsTheProgram) {
  StartProbe();
  terminal->CloseMaster();
  const auto status = terminal->WaitForExit();
  ASSERT_TRUE(status.has_value()) << "still running after the terminal closed";
  EXPECT_EQ(status->signal, SIGHUP);
}

TEST_F(ProbeTest, ClosingTheTerminalWhileTheProgramComputesEndsIt) {
  StartProbe();
  terminal->Press("w");
  // Waiting for BUSY puts the close inside the 1.5 s of computing, when the probe is not reading
  // keys and cannot notice the loss that way.
  ASSERT_TRUE(terminal->WaitForText(kStateRow, "BUSY", 1000));
  terminal->CloseMaster();
  const auto status = terminal->WaitForExit(1000);
  ASSERT_TRUE(status.has_value()) << "still running after the terminal closed";
  EXPECT_EQ(status->signal, SIGHUP);
}

// The terminal is left as it is until the program's first frame, which takes
// it: no empty frame before it, no alternate screen left and entered again.
TEST_F(ProbeTest, NothingIsSentBeforeTheFirstFrame) {
  // Uses a terminal of its own because StartProbe passes no argument. The delay that "late" adds
  // leaves time for anything sent too early to show up in the output.
  Terminal late;
  ASSERT_TRUE(late.Start({PRESENTER_PROBE_BINARY, "late"}));
  ASSERT_TRUE(late.WaitForText(24, "Z")) << late.Dump();
  const std::string output = late.Output();
  // Everything up to the first painted text is what the host sent to take over the terminal.
  const std::string before_frame = output.substr(0, output.find("ATTR 47"));
  const auto count = [&](const std::string& sequence) {
    int found = 0;
    for (std::size_t at = before_frame.find(sequence); at != std::string::npos;
         at = before_frame.find(sequence, at + 1)) {
      ++found;
    }
    return found;
  };
  EXPECT_EQ(count("\x1b[?1049h"), 1) << "the alternate screen is entered once";
  EXPECT_EQ(count("\x1b[?1049l"), 0) << "and not left before the frame";
  // A full clear and a clear from the cursor onward are both accepted, but together they may occur
  // only once.
  EXPECT_EQ(count("\x1b[2J") + count("\x1b[J"), 1) << "one clear, the frame's own";
}

TEST_F(ProbeTest, AFailingWatchGivesTheTerminalBackAndTheProgramReadsEsc) {
  StartProbe();
  ASSERT_TRUE(terminal->Press("n"));
  const auto status = terminal->WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the program waits for keys that never come";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 4) << terminal->Dump();
  ExpectTerminalGivenBack();
}

TEST_F(ProbeTest, ASuspensionGivesTheTerminalBackAndTakesItAgain) {
  StartProbe();
  // Without a shell the stop itself is ignored; the terminal is given back
  // and taken again.
  terminal->Signal(SIGTSTP);
  EXPECT_TRUE(terminal->WaitFor([](const Terminal& t) {
    return t.AltScreen() && t.RowText(0).starts_with("ATTR 47");
  })) << terminal->Dump();
  // A key made of several bytes shows that decoding works again after the terminal was taken back.
  EXPECT_EQ(PressAndReport("PgDn"), Report(1, 0x00, 0x51));
}

TEST_F(ProbeTest, ATerminalThatCannotBeDrivenIsLeftAlone) {
  // A description of a terminal that cannot place the cursor under a name
  // that would set the title.
  TempDir descriptions;
  const std::string title_setter = "x\x1b]0;T\a";
  std::filesystem::create_directories(descriptions.path() / "x");
  std::filesystem::copy_file(DumbDescription(), descriptions.path() / "x" / title_setter);
  struct Case {
    std::string term;
    const char* message;
    std::string terminfo;
  };
  for (const Case& c : {Case{"dumb", "cannot place the cursor", ""},
                        Case{"no-such-terminal-type", "is unknown", ""},
                        // A type that would set the title is quoted escaped.
                        Case{title_setter, "'x\\e]0;T\\a' is unknown", ""},
                        Case{title_setter, "'x\\e]0;T\\a' cannot place the cursor",
                             descriptions.path().string()}}) {
    SCOPED_TRACE(c.message);
    TerminalOptions options{.term = c.term};
    if (!c.terminfo.empty()) {
      options.environment = {{"TERMINFO", c.terminfo}};
    }
    Terminal bad(options);
    ASSERT_TRUE(bad.Start({PRESENTER_PROBE_BINARY}));
    const auto status = bad.WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    EXPECT_TRUE(bad.WaitForText(0, c.message)) << bad.Dump();
    EXPECT_EQ(bad.RowText(1), std::string(80, ' '));
    EXPECT_FALSE(bad.EverAltScreen());
    EXPECT_EQ(bad.Output().find('\x1b'), std::string::npos);
  }
}

// What the presenter sends for a full repaint, a page change and one cell.
TEST_F(ProbeTest, OnlyWhatChangedIsSent) {
  StartProbe();
  // Each measurement starts from a quiet terminal; otherwise late bytes of one frame would be
  // counted with the next.
  ASSERT_TRUE(terminal->WaitForQuiet(100));
  const std::size_t first_screen = terminal->BytesReceived();

  std::size_t before = terminal->BytesReceived();
  terminal->Press("f");
  ASSERT_TRUE(terminal->WaitForText(0, "PROBE 1 - FULL SCREEN"));
  ASSERT_TRUE(terminal->WaitForQuiet(100));
  const std::size_t every_cell_changed = terminal->BytesReceived() - before;

  // A resize notice makes the presenter clear the terminal and draw it all.
  before = terminal->BytesReceived();
  terminal->Signal(SIGWINCH);
  // The repaint leaves the same text on the screen, so only the growing byte count shows that it
  // has begun.
  ASSERT_TRUE(terminal->WaitFor([&](const Terminal& t) { return t.BytesReceived() > before; }));
  ASSERT_TRUE(terminal->WaitForQuiet(100));
  const std::size_t full_repaint = terminal->BytesReceived() - before;
  EXPECT_TRUE(terminal->WaitForText(0, "PROBE 1 - FULL SCREEN")) << terminal->Dump();

  before = terminal->BytesReceived();
  terminal->Press("p");
  // The probe's f, p and c share one counter, so the order of presses sets the expected text: f
  // gives PROBE 1, p gives page 02, whose row 22 reads PAGE0222, and c then writes 3.
  ASSERT_TRUE(terminal->WaitForText(22, "PAGE0222"));
  ASSERT_TRUE(terminal->WaitForQuiet(100));
  const std::size_t page_change = terminal->BytesReceived() - before;

  before = terminal->BytesReceived();
  terminal->Press("c");
  ASSERT_TRUE(terminal->WaitFor([](const Terminal& t) { return t.Cell(5, 60).text == "3"; }))
      << terminal->Dump();
  ASSERT_TRUE(terminal->WaitForQuiet(100));
  const std::size_t one_cell = terminal->BytesReceived() - before;

  std::printf(
      "presenter bytes: first screen %zu, every cell changed %zu, full repaint %zu, "
      "21-line page change %zu, one cell %zu\n",
      first_screen, every_cell_changed, full_repaint, page_change, one_cell);
  // One cell needs a cursor move, the character and the move back; the bound leaves room for these
  // but not for a redrawn row of 80 characters.
  EXPECT_LT(one_cell, 64U);
  // The second bound is 21 * 42 * 2 = 1764 bytes, two for each character written, which leaves
  // room for cursor moves and attributes.
  EXPECT_LT(page_change, every_cell_changed);
  // A page of 21 lines of 42 characters, without the rest of the screen.
  EXPECT_LT(page_change, 21U * 42U * 2U);
}

}  // namespace
