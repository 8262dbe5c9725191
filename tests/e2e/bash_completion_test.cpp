// The bash completion file in a real interactive bash on the emulated
// terminal: a line is typed, Tab pressed, and the line bash leaves (with the
// cursor's place, so that a space after the word shows) or the list of
// choices it prints is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "terminal_harness.h"

namespace {

constexpr char kPrompt[] = "$ ";
constexpr char kKillLine[] = "\x15";
constexpr char kClearScreen[] = "\x0c";

std::string TrimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class BashCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeFile("README.TXT");
    dir.MakeFile("my notes.txt");
    dir.MakeFile("-dash");
    dir.MakeDir("SUB");
    e2e::TerminalOptions options;
    options.working_directory = dir.path().string();
    options.environment = {{"PS1", kPrompt},
                           {"INPUTRC", "/dev/null"},
                           {"HOME", dir.path().string()},
                           {"HISTFILE", "/dev/null"},
                           {"DIRVIEW_COMPLETION", DIRVIEW_SOURCE_DIR "/dirview.bash-completion"}};
    terminal = std::make_unique<e2e::Terminal>(options);
    ASSERT_TRUE(terminal->Start({"/bin/bash", "--norc", "--noprofile", "-i"}));
    ASSERT_TRUE(terminal->WaitForText(0, kPrompt)) << terminal->Dump();
    // The file is named through the environment, so that the typed line is
    // the same short one wherever the checkout is and whatever its path holds.
    terminal->Type("source \"$DIRVIEW_COMPLETION\" && echo sourced\n");
    ASSERT_TRUE(terminal->WaitFor([](const e2e::Terminal& t) {
      return t.RowText(1).starts_with("sourced") && t.RowText(2).starts_with(kPrompt);
    })) << terminal->Dump();
  }

  void TearDown() override {
    terminal->Type(std::string(kKillLine) + "exit\n");
    EXPECT_TRUE(terminal->WaitForExit().has_value()) << terminal->Dump();
  }

  // Types the line on a cleared screen, then the keys, and waits until the
  // top row holds more than what was typed.
  void Type(const std::string& line, const char* keys) {
    terminal->Type(std::string(kKillLine) + kClearScreen);
    ASSERT_TRUE(terminal->WaitFor([](const e2e::Terminal& t) {
      return TrimmedRight(t.RowText(0)) + " " == kPrompt && t.CursorRow() == 0;
    })) << terminal->Dump();
    terminal->Type(line);
    ASSERT_TRUE(terminal->WaitForText(0, kPrompt + line)) << terminal->Dump();
    terminal->Press(keys);
  }

  // The line after one Tab, as bash leaves it, with a space when the cursor
  // stands after one.
  std::string CompletedLine(const std::string& line, const std::string& expected) {
    Type(line, "Tab");
    terminal->WaitFor([&](const e2e::Terminal& t) {
      return t.CursorRow() == 0 &&
             t.CursorColumn() == static_cast<int>(std::string(kPrompt).size() + expected.size());
    });
    const std::string row = TrimmedRight(terminal->RowText(0));
    return row + std::string(static_cast<std::size_t>(std::max(
                                 0, terminal->CursorColumn() - static_cast<int>(row.size()))),
                             ' ');
  }

  // The choices bash lists after two Tabs.
  std::set<std::string> ListedChoices(const std::string& line) {
    Type(line, "Tab Tab");
    // The list goes below the line, and the line comes again under it.
    terminal->WaitFor([&](const e2e::Terminal& t) {
      return t.CursorRow() >= 2 && t.RowText(t.CursorRow()).starts_with(kPrompt + line);
    });
    std::set<std::string> choices;
    for (int row = 1; row < terminal->CursorRow(); ++row) {
      std::istringstream words(terminal->RowText(row));
      for (std::string word; words >> word;) {
        choices.insert(word);
      }
    }
    return choices;
  }

  TempDir dir;
  std::unique_ptr<e2e::Terminal> terminal;
};

TEST_F(BashCompletionTest, OneTabCompletesOptionsSortKeysAndFileNames) {
  const struct {
    const char* what;
    std::string typed;
    // The line after Tab; a trailing space is the one bash adds after a
    // finished word.
    std::string completed;
  } cases[] = {
      {"--sort= waits for its key", "dirview --so", "dirview --sort="},
      {"a sort key", "dirview --sort=s", "dirview --sort=size "},
      {"a sort key's rest", "dirview --sort=da", "dirview --sort=date "},
      {"a sort key as a word of its own", "dirview --sort s", "dirview --sort size "},
      {"a long option", "dirview --he", "dirview --help "},
      {"the version", "dirview --vers", "dirview --version "},
      {"the host names", "dirview --ho", "dirview --host-names "},
      {"a file name", "dirview REA", "dirview README.TXT "},
      {"a file name quoted", "dirview my", "dirview my\\ notes.txt "},
      {"a directory", "dirview SU", "dirview SUB/"},
      {"a file after an option", "dirview --sort=size RE", "dirview --sort=size README.TXT "},
      {"a file name after --", "dirview -- -d", "dirview -- -dash "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CompletedLine(c.typed, c.completed), kPrompt + c.completed) << terminal->Dump();
  }
}

TEST_F(BashCompletionTest, TwoTabsListTheOptionsAndTheSortKeys) {
  EXPECT_EQ(ListedChoices("dirview -"), (std::set<std::string>{"-h", "--help", "-V", "--version",
                                                               "--", "--sort=", "--host-names"}))
      << terminal->Dump();
  EXPECT_EQ(ListedChoices("dirview --sort="),
            (std::set<std::string>{"name", "ext", "size", "date"}))
      << terminal->Dump();
}

}  // namespace
