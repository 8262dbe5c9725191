// The Makefile's targets for users: `make run ARGS=...` hands the argument
// over as typed, `make install` (the stripped program, its manual page and
// its bash completion) and `make uninstall` with PREFIX and DESTDIR, and the
// manual page that renders without a warning. The program is built
// already; `-o program` keeps make from building it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "terminal_harness.h"

namespace {

namespace fs = std::filesystem;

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
                                   "BUILD=" DIRVIEW_BUILD_DIR};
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

TEST(MakeTargetsTest, TheManualPageHasNoWarningsFromEitherFormatter) {
  const std::string page = DIRVIEW_SOURCE_DIR "/dirview.1";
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
