// The real dirview binary's keys as terminals of every kind send them, on a
// list of three pages: each listed key from each terminal's sequence does its
// job under each terminal description, every other key beeps once, and
// neither Ctrl-S nor a terminal that takes no output keeps a signal from
// ending the program; a key that finds the queue full beeps, and Esc is
// never dropped.
#include <sys/time.h>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "terminal_harness.h"

namespace fs = std::filesystem;

namespace {

// A moment in 2003 (or 2001) local time.
std::time_t Stamp(int year) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = 6;
  when.tm_mday = 9;
  when.tm_hour = 14;
  when.tm_min = 4;
  when.tm_isdst = -1;
  return std::mktime(&when);
}

// Bytes for a failure message: "ESC [ 5 ~".
std::string Printable(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    if (c == '\x1b') {
      shown += "ESC ";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      shown += "^" + std::string(1, static_cast<char>(c + 0x40)) + " ";
    } else {
      shown += std::string(1, c) + " ";
    }
  }
  return shown;
}

// What a key is to show: the name on row 2, or the first file's name (the
// first row that is neither "." nor "..") after a sort.
struct Shown {
  std::string top;
  std::string first_file;
};

struct KeyStep {
  const char* key;
  const char* bytes;
  Shown shown;
};

// 52 entries: ".", "..", then N10 to N59; pages start at entries 1, 22 and
// 43. By size N59 comes first, by extension N40 (the one .AAA), by date N25
// (the one of 2001); F9 reads again in name order.
const Shown kFirstPage{".", ""};
const Shown kSecondPage{"N29", ""};
const Shown kLastPage{"N50", ""};
const Shown kByName{"", "N10"};
const Shown kBySize{"", "N59"};
const Shown kByExtension{"", "N40"};
const Shown kByDate{"", "N25"};

// Each sequence of each listed key, in an order where every step changes
// what is shown.
const KeyStep kListedKeySteps[] = {
    {"PgDn", "\x1b[6~", kSecondPage},
    {"PgUp", "\x1b[5~", kFirstPage},
    {"End", "\x1b[4~", kLastPage},
    {"Home", "\x1b[1~", kFirstPage},
    {"End", "\x1b[8~", kLastPage},
    {"Home", "\x1b[7~", kFirstPage},
    {"End", "\x1b[F", kLastPage},
    {"Home", "\x1b[H", kFirstPage},
    {"End", "\x1bOF", kLastPage},
    {"Home", "\x1bOH", kFirstPage},
    {"Shift-PgDn", "\x1b[6;2~", kSecondPage},
    {"Shift-PgUp", "\x1b[5;2~", kFirstPage},
    {"F3", "\x1bOR", kBySize},
    {"F1", "\x1bOP", kByName},
    {"F3", "\x1b[13~", kBySize},
    {"F1", "\x1b[11~", kByName},
    {"F3", "\x1b[[C", kBySize},
    {"F1", "\x1b[[A", kByName},
    {"F2", "\x1bOQ", kByExtension},
    {"F4", "\x1bOS", kByDate},
    {"F2", "\x1b[12~", kByExtension},
    {"F4", "\x1b[14~", kByDate},
    {"F2", "\x1b[[B", kByExtension},
    {"F4", "\x1b[[D", kByDate},
    {"F9", "\x1b[20~", kByName},
};

class TerminalKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 10; i < 60; ++i) {
      const std::string name = "N" + std::to_string(i) + (i == 40 ? ".AAA" : ".DAT");
      const fs::path file = dir.MakeFile(name, std::string(static_cast<std::size_t>(100 - i), 'x'));
      const std::time_t stamp = Stamp(i == 25 ? 2001 : 2003);
      const timeval times[2] = {{stamp, 0}, {stamp, 0}};
      ::utimes(file.c_str(), times);
    }
  }

  e2e::Terminal& Start(const std::string& term) {
    e2e::TerminalOptions options;
    options.term = term;
    options.working_directory = dir.path().string();
    // No spooler: F5 gives the open error at once, and never prints.
    options.environment = {{"CUPS_SERVER", (dir.path() / "no-spooler").string()},
                           {"PRINTER", "none"}};
    terminal = std::make_unique<e2e::Terminal>(options);
    EXPECT_TRUE(terminal->Start({DIRVIEW_BINARY}));
    EXPECT_TRUE(WaitFor(kFirstPage)) << terminal->Dump();
    return *terminal;
  }

  std::string PathRow() const { return "C:\\tmp\\" + dir.path().filename().string() + "\\*.*"; }

  std::string NameOn(int row) const {
    std::string name = terminal->RowText(row).substr(1, 3);
    return name.erase(name.find_last_not_of(' ') + 1);
  }

  // Until the screen shows it whole: the page drawn to its last entry (row 22,
  // or row 11 on the last page) and the path row back.
  bool WaitFor(const Shown& shown) {
    return terminal->WaitFor([&](const e2e::Terminal& t) {
      if (t.RowText(24).find(PathRow()) == std::string::npos) {
        return false;
      }
      if (!shown.top.empty()) {
        return NameOn(2) == shown.top && NameOn(shown.top == "N50" ? 11 : 22) != "";
      }
      int row = 2;
      while (row <= 22 && (NameOn(row) == "." || NameOn(row) == "..")) {
        ++row;
      }
      return row <= 22 && NameOn(row) == shown.first_file && NameOn(22) != "";
    });
  }

  // Ends the program by a signal: it ends by that signal, the terminal given
  // back (normal screen, cursor shown, line editing, echo and flow control as
  // they were).
  void ExpectEndBySignal(int signal_number, bool screen_given_back = true) {
    terminal->Signal(signal_number);
    const auto status = terminal->WaitForExit();
    ASSERT_TRUE(status.has_value()) << "still running after signal " << signal_number << "\n"
                                    << terminal->Dump();
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, signal_number);
    const termios modes = terminal->Modes();
    EXPECT_NE(modes.c_lflag & ECHO, 0U);
    EXPECT_NE(modes.c_lflag & ICANON, 0U);
    EXPECT_NE(modes.c_iflag & IXON, 0U);
    if (screen_given_back) {
      EXPECT_FALSE(terminal->AltScreen()) << terminal->Dump();
      EXPECT_TRUE(terminal->CursorVisible());
    }
  }

  TempDir dir{kShortTempPattern};
  std::unique_ptr<e2e::Terminal> terminal;
};

TEST_F(TerminalKeys, EachListedKeyFromEachTerminalDoesItsJobUnderEachDescription) {
  struct Run {
    const char* term;
    // The F5 sequence sent last: it rings the open error's bell.
    const char* f5;
  };
  for (const Run& run : {Run{"xterm-256color", "\x1b[15~"}, Run{"screen", "\x1b[[E"},
                         Run{"rxvt", "\x1b[15~"}, Run{"vt100", "\x1b[[E"}}) {
    SCOPED_TRACE(run.term);
    e2e::Terminal& t = Start(run.term);
    for (const KeyStep& step : kListedKeySteps) {
      t.SendBytes(step.bytes);
      if (!WaitFor(step.shown)) {
        ADD_FAILURE() << step.key << " as " << Printable(step.bytes) << "\n" << t.Dump();
        break;
      }
    }
    EXPECT_EQ(t.Bells(), 0) << "a listed key rang the bell";
    t.SendBytes(run.f5);
    EXPECT_TRUE(t.WaitFor([](const e2e::Terminal& s) {
      return s.RowText(24).find("OPEN ERROR ON LPT1") != std::string::npos && s.Bells() == 1;
    })) << "F5 as "
        << Printable(run.f5) << "\n"
        << t.Dump();
    ExpectEndBySignal(SIGTERM);
  }
}

// Keys the viewer does not list, however the terminal sends them: one beep
// each, and nothing else happens.
TEST_F(TerminalKeys, EveryOtherKeyBeepsExactlyOnce) {
  const struct {
    const char* key;
    const char* bytes;
  } keys[] = {
      {"Shift-F1", "\x1b[1;2P"},   {"Ctrl-Left", "\x1b[1;5D"},
      {"Ctrl-PgUp", "\x1b[5;5~"},  {"Alt-F1", "\x1b[1;3P"},
      {"Ctrl-F5", "\x1b[15;5~"},   {"Ctrl-PgDn", "\x1b[6;5~"},
      {"Ctrl-Home", "\x1b[1;5H"},  {"rxvt Ctrl-PgUp", "\x1b[5^"},
      {"Alt-PgUp", "\x1b\x1b[5~"}, {"Ctrl-Tab", "\x1b[1;5Z"},
      {"unknown", "\x1b[99~"},     {"F6", "\x1b[17~"},
      {"Alt-x", "\x1bx"},          {"Ctrl-S", "\x13"},
      {"Ctrl-Q", "\x11"},          {"a character", "q"},
  };
  for (const char* term : {"screen", "xterm-256color"}) {
    SCOPED_TRACE(term);
    e2e::Terminal& t = Start(term);
    // On the second page, so that a key read as PgUp, PgDn or Home would show.
    t.SendBytes("\x1b[6~");
    ASSERT_TRUE(WaitFor(kSecondPage)) << t.Dump();
    int bells = 0;
    for (const auto& key : keys) {
      t.SendBytes(key.bytes);
      ++bells;
      EXPECT_TRUE(t.WaitFor([&](const e2e::Terminal& s) { return s.Bells() >= bells; }))
          << key.key << " gave no beep";
      // A second key from the sequence would beep within the Esc's wait.
      ASSERT_TRUE(t.WaitForQuiet(100));
      EXPECT_EQ(t.Bells(), bells) << key.key << " beeped more than once";
      EXPECT_EQ(NameOn(2), kSecondPage.top) << key.key << " moved the list\n" << t.Dump();
      bells = t.Bells();
    }
    ExpectEndBySignal(SIGTERM);
  }
}

TEST_F(TerminalKeys, CtrlSFreezesNothingAndSigtermEndsTheProgram) {
  e2e::Terminal& t = Start("xterm-256color");
  t.Press("Ctrl-S");
  EXPECT_TRUE(t.WaitFor([](const e2e::Terminal& s) { return s.Bells() == 1; }))
      << "Ctrl-S gave no beep\n"
      << t.Dump();
  t.SendBytes("\x1b[6~");
  EXPECT_TRUE(WaitFor(kSecondPage)) << "the screen is frozen\n" << t.Dump();
  ExpectEndBySignal(SIGTERM);
}

// A terminal that takes no output holds the program in a write: a signal still
// ends it at once, with the terminal's modes given back (its screen cannot be
// reached until the terminal takes output again).
TEST_F(TerminalKeys, ASignalEndsTheProgramWhileTheTerminalTakesNoOutput) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    e2e::Terminal& t = Start("xterm-256color");
    ASSERT_TRUE(t.HoldOutput(true));
    t.SendBytes("\x1b[6~");
    ASSERT_TRUE(t.WaitForQuiet(200));
    EXPECT_EQ(NameOn(2), ".") << "the output was not held";
    ExpectEndBySignal(signal_number, false);
    EXPECT_TRUE(t.HoldOutput(false));
  }
}

}  // namespace

// Keys typed while the program is busy (here in the printer's pause after
// the open error) wait in a queue of 64: each key past it is dropped with one
// bell, and the Esc after them is queued all the same and ends the program
// once the keys before it are done.
TEST(KeyQueue, AKeyThatFindsTheQueueFullBeepsAndEscIsAlwaysQueued) {
  constexpr int kQueueLength = 64;
  constexpr int kKeysTyped = 70;
  TempDir dir{kShortTempPattern};
  dir.MakeFile("ONE.TXT", "1");
  e2e::TerminalOptions options;
  options.working_directory = dir.path().string();
  // No spooler: F5 gives the open error at once, then the pause.
  options.environment = {{"CUPS_SERVER", (dir.path() / "no-spooler").string()},
                         {"PRINTER", "none"}};
  e2e::Terminal t(options);
  ASSERT_TRUE(t.Start({DIRVIEW_BINARY}));
  ASSERT_TRUE(t.WaitForText(24, "C:\\tmp\\" + dir.path().filename().string() + "\\*.*"))
      << t.Dump();
  ASSERT_TRUE(t.Press("F5"));
  ASSERT_TRUE(t.WaitFor([](const e2e::Terminal& s) {
    return s.RowText(24).find("OPEN ERROR ON LPT1") != std::string::npos && s.Bells() == 1;
  })) << t.Dump();
  // PgDn on a list of one page does nothing, without a sound.
  std::string keys;
  for (int i = 0; i < kKeysTyped; ++i) {
    keys += "PgDn ";
  }
  ASSERT_TRUE(t.Press(keys + "Esc"));
  const int bells = 1 + (kKeysTyped - kQueueLength);
  EXPECT_TRUE(t.WaitFor([&](const e2e::Terminal& s) { return s.Bells() >= bells; })) << t.Bells();
  const auto status = t.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the Esc was dropped\n" << t.Dump();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(t.Bells(), bells);
  EXPECT_FALSE(t.AltScreen());
}
