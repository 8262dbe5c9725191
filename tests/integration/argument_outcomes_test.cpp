// Whole start-ups on a real tree: each argument and working directory gives
// its search path, its list and what row 24 says about it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "control/listing.h"
#include "control/main_cycle.h"
#include "list/directory_list.h"
#include "platform/doscalls.h"
#include "process/process_start.h"
#include "program_data.h"
#include "support/child_process.h"
#include "support/command_line.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;

namespace {

// What one start-up left: the search path, the list's names (trailing spaces
// cut), row 24's text and attributes and the beeps heard before the first key.
struct Outcome {
  std::string search_spec;
  std::vector<std::string> names;
  std::string row_text;
  std::string row_attributes;
  std::size_t beeps = 0;
};

std::string Serialize(const Outcome& outcome) {
  std::ostringstream out;
  out << outcome.search_spec << '\n'
      << outcome.row_text << '\n'
      << outcome.row_attributes << '\n'
      << outcome.beeps << '\n';
  for (const std::string& name : outcome.names) {
    out << name << '\n';
  }
  return out.str();
}

Outcome Deserialize(const std::string& text) {
  std::istringstream in(text);
  Outcome outcome;
  std::getline(in, outcome.search_spec);
  std::getline(in, outcome.row_text);
  std::getline(in, outcome.row_attributes);
  std::string line;
  std::getline(in, line);
  outcome.beeps = line.empty() ? 0 : std::stoul(line);
  while (std::getline(in, line)) {
    outcome.names.push_back(line);
  }
  return outcome;
}

std::string Repeated(const std::string& text, int count, const std::string& separator) {
  std::string joined;
  for (int i = 0; i < count; ++i) {
    joined += (i ? separator : "") + text;
  }
  return joined;
}

// Six components of 20 characters: 125 characters as they are, 53 as aliases.
const std::string kLongNamedDirectory = [] {
  std::string path;
  for (int i = 0; i < 6; ++i) {
    path += (i ? "/" : "") + std::string("component-number-") + std::to_string(10 + i);
  }
  return path;
}();
// Fifteen short names: 134 characters, with no shorter form.
const std::string kShortNamedDirectory = Repeated("ABCDEFGH", 15, "/");

class ArgumentOutcomesTest : public PlatformTest {
 protected:
  ArgumentOutcomesTest() {
    root.MakeFile("WORK/SUB/ONE.C");
    root.MakeFile("WORK/SUB/TWO.H");
    root.MakeFile("WORK/FILE.TXT");
    root.MakeFile("WORK/SECRET/X.TXT");
    fs::create_symlink("LOOP", root.path() / "WORK/LOOP");
    root.MakeFile(kLongNamedDirectory + "/INSIDE.TXT");
    root.MakeFile(kShortNamedDirectory + "/INSIDE.TXT");
    ::chmod(root.path().c_str(), 0755);
    ::chmod((root.path() / "WORK").c_str(), 0755);
    ::chmod((root.path() / "WORK/SECRET").c_str(), 0);
  }

  // Starts the program on an argument with drive C:'s current directory set
  // (or gone), and stops it at its first key.
  Outcome Start(const std::string& argument, const std::string& current,
                bool current_missing = false) {
    MapDrive('C', root.path(), current);
    platform.drives['C'].current_directory_missing = current_missing;
    host.beeps.clear();
    auto program = std::make_unique<ProgramData>();
    const std::string command_line = CommandLineFor(argument);
    SEL sel = 0;
    EXPECT_EQ(DosAllocSeg(static_cast<USHORT>(command_line.size()), &sel, 0), NO_ERROR);
    std::memcpy(MAKEP(sel, 0), command_line.data(), command_line.size());
    try {
      StartProgram(*program, sel, 0);
    } catch (const KeysExhausted&) {
    }
    DosFreeSeg(sel);
    Outcome outcome;
    outcome.search_spec = program->control.SearchSpec.data();
    for (USHORT node = program->list.HeadNode; node != 0; node = NodeAt(*program, node).next) {
      std::string name(NodeAt(*program, node).record.achName, kNormalizedNameLength);
      outcome.names.push_back(name.erase(name.find_last_not_of(' ') + 1));
    }
    outcome.row_text = ScreenRowText(platform, 24);
    outcome.row_attributes = ScreenRowAttributes(platform, 24);
    outcome.beeps = host.beeps.size();
    return outcome;
  }

  // As Start, but as an unprivileged user when the tests run as root; false
  // when that user could not be taken on.
  bool StartWithoutRights(const std::string& argument, const std::string& current,
                          Outcome& outcome) {
    if (::geteuid() != 0) {
      outcome = Start(argument, current);
      return true;
    }
    const std::optional<std::string> text =
        RunInChildWithoutRights([&] { return Serialize(Start(argument, current)); });
    if (!text) {
      return false;
    }
    outcome = Deserialize(*text);
    return true;
  }

  // The host's reading of a typed argument, then the program started on the
  // argument it gives: the refusal's line, or empty with `outcome` set. As an
  // unprivileged user when `without_rights` and the tests run as root.
  std::string StartTyped(const std::string& typed, const std::string& current, bool current_missing,
                         bool without_rights, Outcome& outcome) {
    const auto run = [&] {
      MapDrive('C', root.path(), current);
      platform.drives['C'].current_directory_missing = current_missing;
      const StartRequest request =
          ReadStartRequest({typed}, platform.drives.at('C'), true, kSortOptionKeys);
      if (request.action == StartAction::kRefuse) {
        return "refused: " + request.error;
      }
      return Serialize(Start(request.argument, current, current_missing));
    };
    std::optional<std::string> text;
    if (without_rights && ::geteuid() == 0) {
      text = RunInChildWithoutRights(run);
    } else {
      text = run();
    }
    if (!text) {
      return "could not run without root's rights";
    }
    if (text->starts_with("refused: ")) {
      return text->substr(9);
    }
    outcome = Deserialize(*text);
    return "";
  }
};

TEST_F(ArgumentOutcomesTest, EachArgumentGivesItsSearchPathListAndStatusRow) {
  const std::vector<std::string> sub_entries = {".", "..", "ONE     .C", "TWO     .H"};
  const std::string aliases = Repeated("COMPON~1", 6, "\\");
  const struct {
    const char* what;
    std::string argument;
    std::string current;
    std::string search_spec;
    std::vector<std::string> names;
    // Empty: the path row, as SearchSpec shows on it.
    std::string notice;
    bool without_rights = false;
  } cases[] = {
      {"a relative directory", "SUB\\", "WORK", "C:\\WORK\\SUB\\*.*", sub_entries, ""},
      {"the same through '.'", ".\\SUB\\", "WORK", "C:\\WORK\\.\\SUB\\*.*", sub_entries, ""},
      {"the same after the drive", "C:SUB\\", "WORK", "C:\\WORK\\SUB\\*.*", sub_entries, ""},
      {"the parent", "..\\", "WORK", "C:\\WORK\\..\\*.*", {"ABCDEFGH", "COMPON~1", "WORK"}, ""},
      {"a pattern in it", "sub\\*.c", "WORK", "C:\\WORK\\SUB\\*.C", {"ONE     .C"}, ""},
      {"a pattern matching nothing", "*.NONE", "WORK", "C:\\WORK\\*.NONE", {}, ""},
      {"a missing directory",
       "NOWHERE\\*.*",
       "WORK",
       "C:\\WORK\\NOWHERE\\*.*",
       {},
       "PATH NOT FOUND !"},
      {"a file as a directory",
       "FILE.TXT\\",
       "WORK",
       "C:\\WORK\\FILE.TXT\\*.*",
       {},
       "PATH NOT FOUND !"},
      {"a link loop", "LOOP\\", "WORK", "C:\\WORK\\LOOP\\*.*", {}, "PATH NOT FOUND !"},
      {"an absolute missing directory",
       "\\NOWHERE\\",
       "WORK",
       "C:\\NOWHERE\\*.*",
       {},
       "PATH NOT FOUND !"},
      {"drive Q:", "q:", "WORK", "Q:\\*.*", {}, "INVALID DRIVE !"},
      {"drive 1:", "1:*.C", "WORK", "1:\\*.C", {}, "INVALID DRIVE !"},
      {"an unreadable directory",
       "SECRET\\",
       "WORK",
       "C:\\WORK\\SECRET\\*.*",
       {},
       "ACCESS DENIED !",
       true},
      {"an absolute argument that does not fit",
       "\\" + std::string(130, 'Z'),
       "WORK",
       "C:\\" + std::string(124, 'Z'),
       {},
       "PATH TOO LONG !"},
      {"a deep long-named working directory",
       "",
       kLongNamedDirectory,
       "C:\\" + aliases + "\\*.*",
       {".", "..", "INSIDE  .TXT"},
       ""},
      {"a deep short-named working directory",
       "",
       kShortNamedDirectory,
       "C:\\*.*",
       {},
       "PATH TOO LONG !"},
  };
  for (const auto& c : cases) {
    Outcome outcome;
    if (c.without_rights) {
      if (!StartWithoutRights(c.argument, c.current, outcome)) {
        ADD_FAILURE() << c.what << ": could not run without root's rights";
        continue;
      }
    } else {
      outcome = Start(c.argument, c.current);
    }
    EXPECT_EQ(outcome.search_spec, c.search_spec) << c.what;
    EXPECT_EQ(outcome.names, c.names) << c.what;
    std::string row = c.notice.empty() ? c.search_spec : c.notice;
    if (row.size() > 80) {
      row = row.substr(0, 79) + '\x10';
    }
    row.resize(80, ' ');
    EXPECT_EQ(outcome.row_text, row) << c.what;
    std::string attributes;
    for (int column = 0; column < 80; ++column) {
      attributes += c.notice.empty() ? "17" : "9C";
    }
    EXPECT_EQ(outcome.row_attributes, attributes) << c.what;
    EXPECT_EQ(outcome.beeps, c.notice.empty() ? 0u : 1u) << c.what;
  }
}

TEST_F(ArgumentOutcomesTest, ARemovedWorkingDirectoryIsPathNotFoundNeverTheRoot) {
  const std::string not_found = "PATH NOT FOUND !" + std::string(64, ' ');
  for (const std::string argument : {"", "*.TXT", "SUB\\", ".\\", "C:FILE.TXT"}) {
    const Outcome outcome = Start(argument, "WORK", true);
    EXPECT_EQ(outcome.names, std::vector<std::string>{}) << argument;
    EXPECT_EQ(outcome.row_text, not_found) << argument;
    EXPECT_EQ(outcome.beeps, 1u) << argument;
  }
  // A path from the root does not need the working directory.
  const Outcome outcome = Start("\\WORK\\SUB\\", "WORK", true);
  EXPECT_EQ(outcome.search_spec, "C:\\WORK\\SUB\\*.*");
  EXPECT_EQ(outcome.names, (std::vector<std::string>{".", "..", "ONE     .C", "TWO     .H"}));
  EXPECT_EQ(outcome.beeps, 0u);
}

TEST_F(ArgumentOutcomesTest, ATypedNameThatNamesNothingIsRefusedEveryOtherAnswerIsTheProgramsOwn) {
  root.MakeDir("WORK/src");
  root.MakeFile("WORK/my dir/A.TXT");
  root.MakeFile("WORK/my dir/B.C");
  const std::vector<std::string> sub_entries = {".", "..", "ONE     .C", "TWO     .H"};
  const struct {
    std::string typed;
    std::string current = "WORK";
    bool current_missing = false;
    bool without_rights = false;
    // The line of a refusal; or else what the program lists and says.
    std::string refusal = "";
    std::string search_spec = "";
    std::vector<std::string> names = {};
    std::string notice = "";
  } cases[] = {
      // The host's refusals are the start request's own (its unit tests hold
      // each kind); here, beside the same name where the program answers.
      {.typed = "READMEE", .refusal = "dirview: no such file or directory: 'READMEE'"},
      {.typed = "\\WORK\\READMEE",
       .current = kShortNamedDirectory,
       .refusal = "dirview: no such file or directory: '\\WORK\\READMEE'"},
      // A part with a space names its entry by its shown name.
      {.typed = "my dir\\*.txt",
       .search_spec = "C:\\WORK\\MYDIR~1\\*.TXT",
       .names = {"A       .TXT"}},
      // Names beside names that differ in case, found as the program finds them.
      {.typed = "SRC", .search_spec = "C:\\WORK\\SRC", .names = {"src"}},
      {.typed = "sub", .search_spec = "C:\\WORK\\SUB", .names = {"SUB"}},
      {.typed = "FILE.TXT", .search_spec = "C:\\WORK\\FILE.TXT", .names = {"FILE    .TXT"}},
      // A pattern matching nothing is an answer, not a typo.
      {.typed = "*.BAK", .search_spec = "C:\\WORK\\*.BAK"},
      {.typed = "*.c/w", .search_spec = "C:\\WORK\\*.C"},
      // An empty last part is not looked up.
      {.typed = "sub\\", .search_spec = "C:\\WORK\\SUB\\*.*", .names = sub_entries},
      {.typed = "\\", .search_spec = "C:\\*.*", .names = {"ABCDEFGH", "COMPON~1", "WORK"}},
      {.typed = "d:", .search_spec = "D:\\*.*", .notice = "INVALID DRIVE !"},
      // The program's notices stay its own.
      {.typed = "NOWHERE\\X.C",
       .search_spec = "C:\\WORK\\NOWHERE\\X.C",
       .notice = "PATH NOT FOUND !"},
      {.typed = "\\" + std::string(125, 'P'),
       .search_spec = "C:\\" + std::string(124, 'P'),
       .notice = "PATH TOO LONG !"},
      {.typed = "D:README", .search_spec = "D:\\README", .notice = "INVALID DRIVE !"},
      {.typed = "SECRET\\NOTHING",
       .without_rights = true,
       .search_spec = "C:\\WORK\\SECRET\\NOTHING",
       .notice = "ACCESS DENIED !"},
      {.typed = "READMEE",
       .current_missing = true,
       .search_spec = "C:\\READMEE",
       .notice = "PATH NOT FOUND !"},
      {.typed = "READMEE",
       .current = kShortNamedDirectory,
       .search_spec = "C:\\READMEE",
       .notice = "PATH TOO LONG !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + " in " + c.current);
    Outcome outcome;
    const std::string refusal =
        StartTyped(c.typed, c.current, c.current_missing, c.without_rights, outcome);
    EXPECT_EQ(refusal, c.refusal);
    if (!c.refusal.empty() || !refusal.empty()) {
      continue;
    }
    EXPECT_EQ(outcome.search_spec, c.search_spec);
    EXPECT_EQ(outcome.names, c.names);
    std::string row = c.notice.empty() ? c.search_spec : c.notice;
    row.resize(80, ' ');
    EXPECT_EQ(outcome.row_text, row);
    EXPECT_EQ(outcome.beeps, c.notice.empty() ? 0u : 1u);
  }
}

}  // namespace
