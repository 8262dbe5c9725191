/*
 * Checks the conversion between the program's one-byte code page and UTF-8, and the quoting of
 * text for messages. The first two tests run the conversion both ways: each byte must survive a
 * round trip, and input that cannot be held is substituted and reported through a false result.
 * The third compares single-byte lookups, where a byte's glyph may differ from its Unicode value.
 * The last covers escaping, which keeps printable UTF-8 and spells out the rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/names/codepage.h"

namespace {

using namespace std::string_literals;

TEST(CodePageTest, EveryByteGoesToUtf8AndBack) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    std::string back;
    EXPECT_TRUE(Utf8ToCodePage(CodePageToUtf8(text), back, '_')) << "byte " << byte;
    EXPECT_EQ(back, text) << "byte " << byte;
  }
  // The round trip alone would pass with a wrong but reversible table, so four bytes are pinned:
  // 0x82 is U+00E9, 0x90 is U+00C9, 0xC9 is U+2554 and 0xB0 is U+2591.
  EXPECT_EQ(CodePageToUtf8("\x82\x90\xC9\xB0"), "\xC3\xA9\xC3\x89\xE2\x95\x94\xE2\x96\x91");
}

// A well-formed character outside the code page costs one substitute however long it is, so the
// three bytes of the euro sign give "_". Malformed input costs one for each byte: the three bytes
// of the surrogate give "___".
TEST(CodePageTest, TextThatIsNoUtf8OrNotInTheCodePageIsSubstituted) {
  struct Case {
    std::string utf8;
    std::string code_page;
    bool exact;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", "caf\x82", true},
      {"\xE2\x82\xAC", "_", false},  // the euro sign is not in the code page
      {"\xE6\x97\xA5", "_", false},  // nor are CJK characters
      {"a\xFF"
       "b",
       "a_b", false},                       // never UTF-8
      {"\xC0\xAF", "__", false},            // an overlong '/'
      {"\xED\xA0\x80", "___", false},       // a surrogate
      {"\xF4\x90\x80\x80", "____", false},  // past U+10FFFF
      {"\xE2\x82", "__", false},            // cut short
      {"\x80x", "_x", false},               // a lone continuation byte
      {"", "", true},
  };
  for (const Case& c : cases) {
    // The old content shows that the output is replaced, not appended to, even for empty input.
    std::string out = "left over";
    EXPECT_EQ(Utf8ToCodePage(c.utf8, out, '_'), c.exact) << c.code_page;
    EXPECT_EQ(out, c.code_page);
  }
}

TEST(CodePageTest, UpperCaseAndGlyphs) {
  struct Case {
    BYTE byte;
    BYTE upper;
  };
  const Case cases[] = {
      {'a', 'A'},   {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {'~', '~'}, {0x82, 0x90},  // e acute
      {0x84, 0x8E},                                                                // a diaeresis
      {0x87, 0x80},                                                                // c cedilla
      {0xA4, 0xA5},                                                                // n tilde
      {0xE1, 0xE1},  // sharp s has no capital here
      {0x98, 0x98},  // y diaeresis neither
      {0xC9, 0xC9},  // box pieces are themselves
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageUpper(c.byte), c.upper) << "byte " << int{c.byte};
  }
  EXPECT_EQ(CodePageGlyph(0x10), U'\u25BA');
  EXPECT_EQ(CodePageGlyph(0x00), U' ');
  EXPECT_EQ(CodePageGlyph(0x7F), U'\u2302');
  EXPECT_EQ(CodePageGlyph('A'), U'A');
  // The same byte 0x10 has the glyph U+25BA above but stays a control character here.
  EXPECT_EQ(CodePageToUnicode(0x10), U'\x10');
}

TEST(MessageQuoting, EscapesControlsC1ControlsAndBytesThatAreNotUtf8) {
  struct Case {
    // The text is a std::string so that a case can hold a zero byte in the middle.
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain/path with space", "plain/path with space"},
      {"\a\b\t\n\v\f\r\x1b", "\\a\\b\\t\\n\\v\\f\\r\\e"},
      {"\x01\x1f\x7f"s, "\\x01\\x1f\\x7f"},
      {"a\0b"s, "a\\x00b"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\xc2\\x80\\xc2\\x9f\xC2\xA0"},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
      // Stray, overlong, surrogate, past U+10FFFF and cut sequences.
      {"\x80", "\\x80"},
      {"\xC0\xAF", "\\xc0\\xaf"},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xE2\x82", "\\xe2\\x82"},
      {"\xFF", "\\xff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapedForMessage(c.text), c.shown);
  }
  EXPECT_EQ(QuotedForMessage("a\x1b"), "'a\\e'");
}

}  // namespace
