// Host paths and the program's form: the names the argument's conversion read
// are the ones the program's first search resolves, and no later search's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/doscalls.h"
#include "process/arguments_posix.h"
#include "support/fixtures.h"
#include "support/search_fixture.h"

namespace {

class ProgramFormTest : public DirectorySearchTest {
 protected:
  // The argument's program form, as the host converts it.
  std::string Converted(const std::string& typed) {
    std::string program_form;
    EXPECT_EQ(ToProgramArgument(typed, platform.drives.at('C'), program_form),
              HostArgumentResult::kTranslated)
        << typed;
    return program_form;
  }

  // The sizes of the files a search finds ('.' and '..' left out), or its
  // result code alone when it finds nothing.
  std::vector<ULONG> Sizes(const std::string& search_path, USHORT& result) {
    std::vector<ULONG> sizes;
    for (const Found& entry : List(search_path, FILE_DIRECTORY, &result)) {
      if ((entry.record.attrFile & FILE_DIRECTORY) == 0) {
        sizes.push_back(entry.record.cbFile);
      }
    }
    return sizes;
  }

  std::vector<ULONG> Sizes(const std::string& search_path) {
    USHORT result = NO_ERROR;
    std::vector<ULONG> sizes = Sizes(search_path, result);
    EXPECT_EQ(result, NO_ERROR) << search_path;
    return sizes;
  }
};

// A name created between the conversion and the first search takes the
// alias the host gave ('My file.txt' comes before 'my file.txt' and would
// be MYFILE~1.TXT, 'my dIr' before 'my dir'): the first search still finds the entry the host
// named, the next one reads the directory again and finds the newcomer.
TEST_F(ProgramFormTest, TheFirstSearchSeesTheNamesAsTheArgumentsConversionReadThem) {
  struct Case {
    const char* what;
    // Made before the conversion, then the newcomer; each holds one file of
    // its own size (a directory) or is the file (a file).
    bool directory;
    std::string typed;
    std::string program_form;
    std::string search_path;
  };
  const std::vector<Case> cases = {
      {"an exact name", false, "my file.txt", "MYFILE~1.TXT", "C:\\MYFILE~1.TXT"},
      {"a path's component", true, "my dir/", "MYDIR~1\\", "C:\\MYDIR~1\\*.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string named = c.directory ? "my dir" : "my file.txt";
    // Before the host name in byte order, so first to get a tail.
    const std::string newcomer = c.directory ? "my dIr" : "My file.txt";
    root.MakeFile(c.directory ? named + "/old" : named, "old");
    EXPECT_EQ(Converted(c.typed), c.program_form);
    root.MakeFile(c.directory ? newcomer + "/new" : newcomer, "newcomer");
    EXPECT_EQ(Sizes(c.search_path), std::vector<ULONG>{3}) << "the entry the host named";
    EXPECT_EQ(Sizes(c.search_path), std::vector<ULONG>{8}) << "a later search reads afresh";
  }
}

TEST_F(ProgramFormTest, ASearchThatFindsNoPathForgetsTheKeptNamesToo) {
  root.MakeFile("my file.txt", "old");
  EXPECT_EQ(Converted("my file.txt"), "MYFILE~1.TXT");
  root.MakeFile("My file.txt", "newcomer");
  USHORT result = NO_ERROR;
  EXPECT_TRUE(Sizes("C:\\NOSUCH\\*.*", result).empty());
  EXPECT_EQ(result, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Sizes("C:\\MYFILE~1.TXT"), std::vector<ULONG>{8});
}

// The argument's own check, a search made before the program starts, keeps
// what it read for the program's first search.
TEST_F(ProgramFormTest, TheChecksSearchKeepsItsNamesForTheProgramsFirstSearch) {
  root.MakeFile("my file.txt", "old");
  EXPECT_EQ(Converted("my file.txt"), "MYFILE~1.TXT");
  root.MakeFile("My file.txt", "newcomer");
  EXPECT_FALSE(NamesNoEntry("MYFILE~1.TXT"));
  EXPECT_EQ(Sizes("C:\\MYFILE~1.TXT"), std::vector<ULONG>{3});
  EXPECT_EQ(Sizes("C:\\MYFILE~1.TXT"), std::vector<ULONG>{8});
}

}  // namespace
