// The Makefile's targets for users: `make run ARGS=...` hands the argument
// over as typed, `make install` (the stripped program, its manual page and
// its bash completion) and `make uninstall` with PREFIX and DESTDIR, the
// hardening flags of the build `make configure` sets up, and the manual page
// that renders without a warning. The program is built already; `-o program`
// keeps make from building it again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "terminal_harness.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;

// The build folder by a name of the tests' own: make hands BUILD to the
// shell unquoted, and the checkout's path may hold any character.
const std::string& BuildFolder() {
  static const TempDir folder;
  static const std::string link = [] {
    const fs::path name = folder.path() / "build";
    fs::create_directory_symlink(DIRVIEW_BUILD_DIR, name);
    return name.string();
  }();
  return link;
}

// The make under test runs as a user's would, whatever make runs the tests:
// a parent make's flags would add its "Entering directory" lines.
e2e::CapturedRun Make(const std::vector<std::string>& arguments, const fs::path& directory) {
  std::vector<std::string> argv = {"/usr/bin/env",
                                   "-u",
                                   "MAKEFLAGS",
                                   "-u",
                                   "MFLAGS",
                                   "-u",
                                   "MAKELEVEL",
                                   "make",
                                   "-f",
                                   DIRVIEW_SOURCE_DIR "/Makefile",
                                   "-o",
                                   "program",
                                   "BUILD=" + BuildFolder()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return e2e::RunWithoutTerminal(argv, 30000, {.working_directory = directory.string()});
}

// The third line of a listing: the search path.
std::string PathLine(const std::string& listing) {
  const std::size_t first = listing.find('\n');
  const std::size_t second = listing.find('\n', first + 1);
  const std::size_t third = listing.find('\n', second + 1);
  if (third == std::string::npos) {
    return "no path line in: " + listing;
  }
  // For "A\nB\nC\n" the line ends are at 1, 3 and 5, so this takes one character from index 4,
  // "C", without its line end.
  return listing.substr(second + 1, third - second - 1);
}

TEST(MakeTargetsTest, RunHandsArgsToTheProgramAsOneArgumentExactlyAsWritten) {
  TempDir tree;
  tree.MakeFile("SUB/X.C");
  tree.MakeFile("SUB/Y.H");
  tree.MakeFile("my file.txt");
  // A name that names nothing is refused; this one names an entry.
  tree.MakeFile("it's");
  std::string program_here;
  for (const char c : tree.path().string()) {
    program_here += c == '/' ? '\\' : c;
  }
  program_here = "C:" + program_here;
  struct Case {
    std::string args;
    std::string path_line;
  };
  const Case cases[] = {
      {"ARGS=SUB\\*.C", program_here + "\\SUB\\*.C"},
      {"ARGS=my file.txt", program_here + "\\MYFILE~1.TXT"},
      {"ARGS=$HOME*", program_here + "\\$HOME*"},
      {"ARGS=it's", program_here + "\\IT'S"},
      {"ARGS=", program_here + "\\*.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const e2e::CapturedRun run = Make({"-s", "run", c.args}, tree.path());
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(run.status->code, 0) << run.err;
    EXPECT_EQ(PathLine(run.out), c.path_line);
    EXPECT_EQ(run.out.find("Entering directory"), std::string::npos) << run.out;
  }
  const e2e::CapturedRun run = Make({"-s", "run", "ARGS=SUB\\*.C"}, tree.path());
  EXPECT_NE(run.out.find("\nX       .C       A       0 "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Y       .H"), std::string::npos) << run.out;
}

// The whole text of a file; empty when it cannot be read.
std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MakeTargetsTest, InstallPutsTheProgramAndItsPageUnderDestdirAndUninstallTakesThemAway) {
  TempDir destination;
  const std::string destdir = "DESTDIR=" + destination.path().string();
  const e2e::CapturedRun install = Make({"-s", "install", "PREFIX=/opt/dv", destdir}, ".");
  ASSERT_TRUE(install.status.has_value());
  ASSERT_EQ(install.status->code, 0) << install.out << install.err;
  const fs::path binary = destination.path() / "opt/dv/bin/dirview";
  const fs::path page = destination.path() / "opt/dv/share/man/man1/dirview.1";
  const fs::path completion =
      destination.path() / "opt/dv/share/bash-completion/completions/dirview";
  ASSERT_TRUE(fs::exists(binary));
  ASSERT_TRUE(fs::exists(page));
  ASSERT_TRUE(fs::exists(completion));
  EXPECT_EQ(FileText(completion), FileText(DIRVIEW_SOURCE_DIR "/dirview.bash-completion"));

  // Stripped: no symbol table and no debug information.
  const e2e::CapturedRun sections = e2e::RunWithoutTerminal(
      {"/usr/bin/env", "readelf", "--section-headers", "--wide", binary.string()});
  ASSERT_TRUE(sections.status.has_value());
  ASSERT_EQ(sections.status->code, 0) << sections.err;
  EXPECT_NE(sections.out.find(" .text "), std::string::npos) << sections.out;
  EXPECT_EQ(sections.out.find(" .symtab "), std::string::npos) << sections.out;
  EXPECT_EQ(sections.out.find(" .debug_"), std::string::npos) << sections.out;

  const e2e::CapturedRun version = e2e::RunWithoutTerminal({binary.string(), "--version"});
  ASSERT_TRUE(version.status.has_value());
  EXPECT_EQ(version.out, "dirview " DIRVIEW_VERSION "\n");
  const e2e::CapturedRun listing = e2e::RunWithoutTerminal({binary.string(), "/"});
  ASSERT_TRUE(listing.status.has_value());
  EXPECT_EQ(listing.status->code, 0) << listing.err;
  EXPECT_EQ(PathLine(listing.out), "C:\\*.*");

  const e2e::CapturedRun manual =
      e2e::RunWithoutTerminal({"/usr/bin/env", "man", "--warnings", "-l", page.string()}, 30000,
                              {.environment = {{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", ""}}});
  ASSERT_TRUE(manual.status.has_value());
  EXPECT_EQ(manual.status->code, 0);
  EXPECT_EQ(manual.err, "");
  EXPECT_NE(manual.out.find("LISTING ON STANDARD OUTPUT"), std::string::npos) << manual.out;

  const e2e::CapturedRun uninstall = Make({"-s", "uninstall", "PREFIX=/opt/dv", destdir}, ".");
  ASSERT_TRUE(uninstall.status.has_value());
  EXPECT_EQ(uninstall.status->code, 0) << uninstall.err;
  EXPECT_FALSE(fs::exists(binary));
  EXPECT_FALSE(fs::exists(page));
  EXPECT_FALSE(fs::exists(completion));
}

// How often `needle` occurs in `text`.
int Occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// A compiler that runs the system's with its own flags first, as a compiler
// with other defaults would.
std::string CompilerWith(TempDir& folder, const std::string& name, const std::string& flags) {
  const fs::path script =
      folder.MakeFile(name, "#!/bin/sh\nexec /usr/bin/c++ " + flags + " \"$@\"\n");
  ::chmod(script.c_str(), 0755);
  return script.string();
}

TEST(MakeTargetsTest, TheBuildMakeConfiguresAddsOnlyTheHardeningTheCallersFlagsLeaveOpen) {
  TempDir compilers;
  const std::string fortifying = CompilerWith(compilers, "fortifying", "-D_FORTIFY_SOURCE=3");
  const std::string no_pie = CompilerWith(compilers, "no-pie", "-fno-pie -no-pie");
  const std::string kStackProtector = "-fstack-protector-strong";
  const std::string kFortify = "-D_FORTIFY_SOURCE=2";
  const std::string kRelro = "-z,relro";
  const std::string kNow = "-z,now";
  const std::string kPieCompile = " -fPIE ";
  const std::string kPieLink = " -pie ";
  const struct {
    const char* what;
    std::vector<std::string> environment;  // NAME=value
    // The flags on the program's compile or link line once each; every other
    // one of the six is on neither. The PIE flags are looked at only where
    // the compiler's own default is known.
    std::set<std::string> once;
    bool pie_known;
  } cases[] = {
      {"no flags of the caller's", {}, {kStackProtector, kFortify, kRelro, kNow}, false},
      {"a packager's flags kept and not doubled",
       {"CXXFLAGS=-g -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2",
        "LDFLAGS=-Wl,-z,relro -Wl,-z,now"},
       {kStackProtector, kFortify, kRelro, kNow},
       false},
      {"the caller's contrary choices",
       {"CXXFLAGS=-fno-stack-protector -U_FORTIFY_SOURCE", "LDFLAGS=-Wl,-z,norelro -Wl,-z,lazy"},
       {},
       false},
      {"the linker's choices in other spellings",
       {"LDFLAGS=-Wl,-zrelro -z now"},
       {kStackProtector, kFortify},
       false},
      {"a compiler that defines _FORTIFY_SOURCE itself",
       {"CXX=" + fortifying},
       {kStackProtector, kRelro, kNow},
       false},
      {"a compiler that makes no PIE by itself",
       {"CXX=" + no_pie},
       {kStackProtector, kFortify, kRelro, kNow, kPieCompile, kPieLink},
       true},
      {"a caller that wants no PIE",
       {"CXX=" + no_pie, "CXXFLAGS=-fno-pie", "LDFLAGS=-no-pie"},
       {kStackProtector, kFortify, kRelro, kNow},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir build;
    // The caller's environment is the case's alone, whatever the tests' is
    // (a package build's flags among it).
    std::vector<std::string> argv = {"/usr/bin/env"};
    for (const char* name :
         {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "CXXFLAGS", "LDFLAGS", "CXX", "CMAKE_GENERATOR"}) {
      argv.insert(argv.end(), {"-u", name});
    }
    argv.insert(argv.end(), c.environment.begin(), c.environment.end());
    argv.insert(argv.end(), {"make", "-s", "configure", "BUILD=" + build.path().string()});
    const e2e::CapturedRun run =
        e2e::RunWithoutTerminal(argv, 60000, {.working_directory = DIRVIEW_SOURCE_DIR});
    ASSERT_TRUE(run.status.has_value());
    ASSERT_EQ(run.status->code, 0) << run.out << run.err;
    const std::string commands = FileText(build.path() / "compile_commands.json");
    const std::size_t main_file = commands.find("src/process/main.cpp\"");
    ASSERT_NE(main_file, std::string::npos) << commands;
    const std::size_t command = commands.rfind("\"command\"", main_file);
    ASSERT_NE(command, std::string::npos) << commands;
    const std::string compile = commands.substr(command, commands.find('\n', command) - command);
    const std::string link = FileText(build.path() / "CMakeFiles/dirview.dir/link.txt");
    ASSERT_NE(link, "");
    for (const auto& [flag, line] : {std::pair{kStackProtector, compile},
                                     {kFortify, compile},
                                     {kPieCompile, compile},
                                     {kRelro, link},
                                     {kNow, link},
                                     {kPieLink, link}}) {
      if (c.pie_known || (flag != kPieCompile && flag != kPieLink)) {
        EXPECT_EQ(Occurrences(line, flag), c.once.contains(flag) ? 1 : 0)
            << "'" << flag << "' in " << line;
      }
    }
  }
}

TEST(MakeTargetsTest, TheManualPageHasNoWarningsFromEitherFormatter) {
  const std::string page = DIRVIEW_SOURCE_DIR "/dirview.1";
  // Both commands only check: lint mode prints diagnostics alone and -z suppresses the formatted
  // page. Any text on either stream is therefore a complaint.
  for (const std::vector<std::string>& check :
       {std::vector<std::string>{"/usr/bin/env", "mandoc", "-T", "lint", "-W", "warning", page},
        std::vector<std::string>{"/usr/bin/env", "groff", "-ww", "-t", "-man", "-z", page}}) {
    SCOPED_TRACE(check[1]);
    const e2e::CapturedRun run = e2e::RunWithoutTerminal(check, 30000);
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(run.status->code, 0);
    EXPECT_EQ(run.out + run.err, "");
  }
}

}  // namespace
