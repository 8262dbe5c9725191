#include "control/listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "list/directory_list.h"
#include "platform/platform.h"
#include "support/fixtures.h"

namespace {

// Keeps what the listing hands over: each row's text, and for an entry row
// the host name the platform kept for the name in its record.
class RecordingRows : public ListingRowSink {
 public:
  explicit RecordingRows(const Platform& platform) : platform_(platform) {}
  bool WriteRow(const CHAR* text, USHORT length) override {
    rows.emplace_back(std::string(text == nullptr ? "" : std::string(text, length)), "(no entry)");
    return true;
  }
  bool WriteEntryRow(const CHAR* text, USHORT length, const FindRecord& record) override {
    const std::string* host_name = LastSearchHostName(platform_, ShownNameOfEntry(record));
    rows.emplace_back(std::string(text, length), host_name == nullptr ? "(none)" : *host_name);
    return true;
  }
  /// Each row's text and its host name.
  std::vector<std::pair<std::string, std::string>> rows;

 private:
  const Platform& platform_;
};

class ListingHostNamesTest : public PlatformTest {
 protected:
  // Lists C:\SUB\*.* in `sort`'s order; the entry rows' names (the first 12
  // characters) with their host names, in the listing's order.
  std::vector<std::pair<std::string, std::string>> EntryRows(const ListSort& sort) {
    ProgramData program;
    const std::string search_path = "C:\\SUB\\*.*";
    std::memcpy(program.control.SearchBuffer.data(), search_path.c_str(), search_path.size() + 1);
    ReadListing(program, sort);
    RecordingRows sink(platform);
    EXPECT_TRUE(WriteListingRows(program, sink));
    std::vector<std::pair<std::string, std::string>> entries;
    EXPECT_EQ(sink.rows.size(), 3u + 1u + program.list.EntryCount + 1u);
    for (std::size_t i = 0; i < sink.rows.size(); ++i) {
      const bool entry_row = i >= 4 && i + 1 < sink.rows.size();
      EXPECT_EQ(sink.rows[i].second == "(no entry)", !entry_row) << i;
      if (entry_row) {
        entries.emplace_back(sink.rows[i].first.substr(0, 12), sink.rows[i].second);
      }
    }
    return entries;
  }
};

// Every entry row reaches its host name through its record, in every order:
// the platform keeps the last search's map, and the sorts move the records.
TEST_F(ListingHostNamesTest, EachEntryRowsRecordGivesItsHostNameInEveryOrder) {
  platform.keeps_host_names = true;
  const struct {
    const char* host_name;
    const char* size;
    const char* name_column;
  } entries[] = {
      {"zz.c", "", "zz      .c  "},
      {"a long name.text", "1", "ALONGN~1.TEX"},
      {"Makefile", "22", "Makefile.   "},
      {"makefile", "333", "MAKEFI~1.   "},
      {"\xE2\x82\xACuro.txt", "4444", "_URO~1  .TXT"},
      {"esc\x1bname", "55555", "ESC_NA~1.   "},
      {"back\\slash", "666666", "BACK_S~1.   "},
  };
  std::map<std::string, std::string> expected = {
      {".           ", "."}, {"..          ", ".."}, {"MYDIR~1     ", "my dir"}};
  root.MakeDir("SUB/my dir");
  for (const auto& e : entries) {
    root.MakeFile(std::string("SUB/") + e.host_name, e.size);
    expected[e.name_column] = e.host_name;
  }
  std::vector<std::string> by_name;
  for (const ListSort& sort : kListSorts) {
    SCOPED_TRACE(std::string(sort.option_key));
    const auto rows = EntryRows(sort);
    std::vector<std::string> order;
    std::map<std::string, std::string> seen;
    for (const auto& [name_column, host_name] : rows) {
      order.push_back(name_column);
      seen[name_column] = host_name;
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(order.size(), expected.size());
    if (&sort == &kListSorts.front()) {
      by_name = order;
    } else if (sort.option_key == "size") {
      EXPECT_NE(order, by_name) << "the sizes give an order of their own";
    }
  }
}

// Without being asked, and after a search that gave another entry, the
// platform keeps no host name.
TEST_F(ListingHostNamesTest, ANewSearchOrNoRequestKeepsNoOtherHostName) {
  root.MakeFile("SUB/a long name.text");
  root.MakeFile("SUB/other file.txt");
  for (const auto& [name_column, host_name] : EntryRows(kListSorts.front())) {
    EXPECT_EQ(host_name, "(none)") << name_column;
  }
  platform.keeps_host_names = true;
  ASSERT_EQ(EntryRows(kListSorts.front()).size(), 4u);
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record{};
  USHORT count = 1;
  ASSERT_EQ(DosFindFirst("C:\\SUB\\OTHERF~1.TXT", &handle, FILE_DIRECTORY, &record, sizeof record,
                         &count, 0),
            NO_ERROR);
  DosFindClose(handle);
  EXPECT_EQ(LastSearchHostName(platform, "ALONGN~1.TEX"), nullptr);
  ASSERT_NE(LastSearchHostName(platform, "OTHERF~1.TXT"), nullptr);
  EXPECT_EQ(*LastSearchHostName(platform, "OTHERF~1.TXT"), "other file.txt");
}

}  // namespace
