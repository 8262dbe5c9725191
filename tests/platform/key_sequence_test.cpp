#include "platform/terminal/key_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using M = EscapeMeaning;

struct SequenceCase {
  const char32_t* text;
  M meaning;
  std::size_t length;
  BYTE character;
  BYTE scan;
};

// The text for a failure message: "ESC [ 5 ~".
std::string Printable(std::u32string_view text) {
  std::string shown;
  for (const char32_t c : text) {
    if (c == 0x1B) {
      shown += "ESC ";
    } else if (c < 0x20 || c > 0x7E) {
      shown += "<" + std::to_string(static_cast<unsigned>(c)) + "> ";
    } else {
      shown += static_cast<char>(c);
      shown += ' ';
    }
  }
  return shown;
}

void ExpectDecodings(const SequenceCase* begin, const SequenceCase* end, bool more_may_follow) {
  for (const SequenceCase* c = begin; c != end; ++c) {
    const std::u32string_view text(c->text);
    const EscapeDecoding decoding = DecodeEscapeSequence(text, more_may_follow);
    SCOPED_TRACE(Printable(text));
    EXPECT_EQ(decoding.meaning, c->meaning);
    EXPECT_EQ(decoding.length, c->length);
    if (c->meaning == M::kKey) {
      EXPECT_EQ(decoding.key, (PcKey{c->character, c->scan}));
    }
  }
}

// The listed keys as each terminal sends them, whatever its description says.
TEST(KeySequenceTest, TheListedKeysFromEveryTerminal) {
  const SequenceCase cases[] = {
      {U"\x1b[5~", M::kKey, 4, 0, 0x49},    // PgUp
      {U"\x1b[6~", M::kKey, 4, 0, 0x51},    // PgDn
      {U"\x1b[1~", M::kKey, 4, 0, 0x47},    // Home: VT220, tmux, screen, the console
      {U"\x1b[7~", M::kKey, 4, 0, 0x47},    // rxvt
      {U"\x1b[H", M::kKey, 3, 0, 0x47},     // xterm, VTE
      {U"\x1bOH", M::kKey, 3, 0, 0x47},     // the same in cursor-key mode
      {U"\x1b[4~", M::kKey, 4, 0, 0x4F},    // End
      {U"\x1b[8~", M::kKey, 4, 0, 0x4F},    // rxvt
      {U"\x1b[F", M::kKey, 3, 0, 0x4F},     // xterm, VTE
      {U"\x1bOF", M::kKey, 3, 0, 0x4F},     // the same in cursor-key mode
      {U"\x1bOP", M::kKey, 3, 0, 0x3B},     // F1-F4
      {U"\x1bOQ", M::kKey, 3, 0, 0x3C},     //
      {U"\x1bOR", M::kKey, 3, 0, 0x3D},     //
      {U"\x1bOS", M::kKey, 3, 0, 0x3E},     //
      {U"\x1b[11~", M::kKey, 5, 0, 0x3B},   // F1-F5: rxvt, VT220
      {U"\x1b[12~", M::kKey, 5, 0, 0x3C},   //
      {U"\x1b[13~", M::kKey, 5, 0, 0x3D},   //
      {U"\x1b[14~", M::kKey, 5, 0, 0x3E},   //
      {U"\x1b[15~", M::kKey, 5, 0, 0x3F},   //
      {U"\x1b[20~", M::kKey, 5, 0, 0x43},   // F9
      {U"\x1b[[A", M::kKey, 4, 0, 0x3B},    // F1-F5: the Linux console
      {U"\x1b[[B", M::kKey, 4, 0, 0x3C},    //
      {U"\x1b[[C", M::kKey, 4, 0, 0x3D},    //
      {U"\x1b[[D", M::kKey, 4, 0, 0x3E},    //
      {U"\x1b[[E", M::kKey, 4, 0, 0x3F},    //
      {U"\x1b[A", M::kKey, 3, 0, 0x48},     // Up
      {U"\x1bOD", M::kKey, 3, 0, 0x4B},     // Left
      {U"\x1b[2~", M::kKey, 4, 0, 0x52},    // Insert
      {U"\x1b[3~", M::kKey, 4, 0, 0x53},    // Delete
      {U"\x1b[17~", M::kKey, 5, 0, 0x40},   // F6
      {U"\x1b[21~", M::kKey, 5, 0, 0x44},   // F10
      {U"\x1b[23~", M::kKey, 5, 0, 0x85},   // F11
      {U"\x1b[24~", M::kKey, 5, 0, 0x86},   // F12
      {U"\x1b[Z", M::kKey, 3, 0, 0x0F},     // Shift-Tab
      {U"\x1bOM", M::kKey, 3, 0x0D, 0x1C},  // keypad Enter
      {U"\x1bOq", M::kKey, 3, '1', 0x02},   // keypad 1 in application mode
      {U"\x1bOk", M::kKey, 3, '+', 0x0D},   // keypad +
  };
  ExpectDecodings(std::begin(cases), std::end(cases), true);
}

// xterm's modifier parameters and rxvt's endings give the keyboard table's
// codes; where the table gives a modified key the plain key's codes, those.
TEST(KeySequenceTest, ModifiedKeysGiveTheTablesCodes) {
  const SequenceCase cases[] = {
      {U"\x1b[1;2P", M::kKey, 6, 0, 0x54},    // Shift-F1
      {U"\x1b[1;3P", M::kKey, 6, 0, 0x68},    // Alt-F1
      {U"\x1b[1;5P", M::kKey, 6, 0, 0x5E},    // Ctrl-F1
      {U"\x1b[15;5~", M::kKey, 7, 0, 0x62},   // Ctrl-F5
      {U"\x1b[20;2~", M::kKey, 7, 0, 0x5C},   // Shift-F9
      {U"\x1b[1;5D", M::kKey, 6, 0, 0x73},    // Ctrl-Left
      {U"\x1b[1;3D", M::kKey, 6, 0, 0x9B},    // Alt-Left
      {U"\x1b[1;7D", M::kKey, 6, 0, 0x73},    // Ctrl-Alt-Left: Ctrl wins
      {U"\x1b[1;9D", M::kKey, 6, 0, 0x9B},    // Meta-Left as Alt
      {U"\x1b[5;5~", M::kKey, 6, 0, 0x84},    // Ctrl-PgUp
      {U"\x1b[6;5~", M::kKey, 6, 0, 0x76},    // Ctrl-PgDn
      {U"\x1b[5;2~", M::kKey, 6, 0, 0x49},    // Shift-PgUp is PgUp
      {U"\x1b[6;2~", M::kKey, 6, 0, 0x51},    // Shift-PgDn is PgDn
      {U"\x1b[1;2H", M::kKey, 6, 0, 0x47},    // Shift-Home is Home
      {U"\x1b[1;2F", M::kKey, 6, 0, 0x4F},    // Shift-End is End
      {U"\x1b[1;5H", M::kKey, 6, 0, 0x77},    // Ctrl-Home
      {U"\x1b[1;1P", M::kKey, 6, 0, 0x3B},    // no modifier at all
      {U"\x1bO2P", M::kKey, 4, 0, 0x54},      // the old xterm's Shift-F1
      {U"\x1b[5^", M::kKey, 4, 0, 0x84},      // rxvt: Ctrl-PgUp
      {U"\x1b[5$", M::kKey, 4, 0, 0x49},      // rxvt: Shift-PgUp
      {U"\x1b[7@", M::kKey, 4, 0, 0x77},      // rxvt: Ctrl-Shift-Home
      {U"\x1b[d", M::kKey, 3, 0, 0x4B},       // rxvt: Shift-Left
      {U"\x1bOd", M::kKey, 3, 0, 0x73},       // rxvt: Ctrl-Left
      {U"\x1b\x1b[5~", M::kKey, 5, 0, 0x99},  // Esc before a key: Alt-PgUp
      {U"\x1b\x1bOP", M::kKey, 4, 0, 0x68},   // Alt-F1
      {U"\x1bx", M::kKey, 2, 0, 0x2D},        // Alt-x
      {U"\x1b\x7f", M::kKey, 2, 0, 0x0E},     // Alt-Backspace
  };
  ExpectDecodings(std::begin(cases), std::end(cases), true);
}

// Every other complete sequence is one key without a name, never Esc.
TEST(KeySequenceTest, OtherSequencesAreOneUnnamedKey) {
  const SequenceCase cases[] = {
      {U"\x1b[99~", M::kKey, 5, 0, 0},        // a function key of no name
      {U"\x1b[1;5Z", M::kKey, 6, 0, 0},       // Ctrl-Tab: no codes in the table
      {U"\x1b[1;3I", M::kKey, 6, 0, 0},       //
      {U"\x1b[25~", M::kKey, 5, 0, 0},        //
      {U"\x1b[27;5;13~", M::kKey, 10, 0, 0},  // a character with modifiers
      {U"\x1b[97;5u", M::kKey, 7, 0, 0},      //
      {U"\x1b[1;99P", M::kKey, 7, 0, 0},      // a modifier beyond any
      {U"\x1b[2;5P", M::kKey, 6, 0, 0},       //
      {U"\x1b[E", M::kKey, 3, 0, 0},          // the keypad's centre
      {U"\x1bOE", M::kKey, 3, 0, 0},          //
      {U"\x1b[[Z", M::kKey, 4, 0, 0},         //
      {U"\x1b[5 q", M::kKey, 5, 0, 0},        // an intermediate
      {U"\x1b[1;2:3A", M::kKey, 8, 0, 0},     // a sub-parameter
      {U"\x1b[5;5;5;5;5~", M::kKey, 12, 0, 0},
      {U"\x1b;", M::kKey, 2, 0, 0},         // Alt with a key of no Alt code
      {U"\x1b\x1b[99~", M::kKey, 6, 0, 0},  // and with Alt
      {U"\x1b\xe9", M::kKey, 2, 0, 0},      // Alt-é
  };
  ExpectDecodings(std::begin(cases), std::end(cases), true);
}

TEST(KeySequenceTest, ReportsAreNoKeys) {
  const SequenceCase cases[] = {
      {U"\x1b[<0;10;5M", M::kReport, 10, 0, 0},          // a mouse report
      {U"\x1b[<0;10;5m", M::kReport, 10, 0, 0},          //
      {U"\x1b[M !!", M::kReport, 6, 0, 0},               // an old-style one
      {U"\x1b]11;rgb:0/0/0\x07", M::kReport, 15, 0, 0},  // a colour answer
      {U"\x1b]11;rgb:0/0/0\x1b\\", M::kReport, 16, 0, 0},
      {U"\x1bP1$r0m\x1b\\", M::kReport, 9, 0, 0},  // a DCS answer
      {U"\x1b[?64;1c", M::kReport, 8, 0, 0},       // device attributes
      {U"\x1b[>0;10;1c", M::kReport, 10, 0, 0},    //
  };
  ExpectDecodings(std::begin(cases), std::end(cases), true);
}

// What follows a sequence is input of its own; a character that cannot be in
// a sequence ends it.
TEST(KeySequenceTest, ASequenceTakesOnlyItsOwnCharacters) {
  const SequenceCase cases[] = {
      {U"\x1b[5~a", M::kKey, 4, 0, 0x49},
      {U"\x1b[1;5D\x1b[A", M::kKey, 6, 0, 0x73},
      {U"\x1b[5\x1b[6~", M::kKey, 3, 0, 0},           // cut by another Esc
      {U"\x1b[5\r", M::kKey, 3, 0, 0},                //
      {U"\x1bO\r", M::kKey, 2, 0, 0},                 //
      {U"\x1b[[\x01", M::kKey, 3, 0, 0},              //
      {U"\x1b\x1b", M::kIncomplete, 0, 0, 0},         // Esc Esc: more may come
      {U"\x1b\x1bx", M::kKey, 1, 0x1B, 0x01},         // Esc, then Alt-x
      {U"\x1b\x1b[<0;1;1M", M::kKey, 1, 0x1B, 0x01},  // Esc, then a report
      {U"\x1b]0;t\x1bx", M::kReport, 5, 0, 0},        // a string cut by Esc
  };
  ExpectDecodings(std::begin(cases), std::end(cases), true);
}

TEST(KeySequenceTest, ASequenceNotYetEndedWaitsForMore) {
  for (const char32_t* text : {U"\x1b", U"\x1b[", U"\x1b[1", U"\x1b[1;", U"\x1b[1;5", U"\x1bO",
                               U"\x1bO2", U"\x1b[[", U"\x1b[M", U"\x1b[M !", U"\x1b[<0;1",
                               U"\x1b]11;rgb", U"\x1b]11;rgb\x1b", U"\x1bP", U"\x1b\x1b[5"}) {
    SCOPED_TRACE(Printable(text));
    EXPECT_EQ(DecodeEscapeSequence(text, true).meaning, M::kIncomplete);
  }
}

// Nothing more comes: a lone Esc is Esc, one character more is that
// character with Alt, and a cut sequence is one unnamed key.
TEST(KeySequenceTest, WhatIsThereWhenNothingMoreComes) {
  const SequenceCase cases[] = {
      {U"\x1b", M::kKey, 1, 0x1B, 0x01},      // Esc alone
      {U"\x1b\x1b", M::kKey, 1, 0x1B, 0x01},  // Esc, then Esc again
      {U"\x1bO", M::kKey, 2, 0, 0x18},        // Alt-O
      {U"\x1bP", M::kKey, 2, 0, 0x19},        // Alt-P
      {U"\x1b[", M::kKey, 2, 0, 0},           // Alt-[: no Alt code
      {U"\x1b[1;5", M::kKey, 5, 0, 0},        // cut
      {U"\x1b[[", M::kKey, 3, 0, 0},          //
      {U"\x1bO2", M::kKey, 3, 0, 0},          //
      {U"\x1b[M !", M::kReport, 5, 0, 0},     // a cut report stays one
      {U"\x1b[<0;1", M::kReport, 6, 0, 0},    //
      {U"\x1b]11;rgb", M::kReport, 8, 0, 0},  //
      {U"\x1b]11;rgb\x1b", M::kReport, 8, 0, 0},
  };
  ExpectDecodings(std::begin(cases), std::end(cases), false);
}

// A terminal that never ends its sequence does not hold the keys after it.
TEST(KeySequenceTest, AnEndlessSequenceIsCut) {
  const std::u32string control = U"\x1b[" + std::u32string(200, U'1');
  const EscapeDecoding key = DecodeEscapeSequence(control, true);
  EXPECT_EQ(key.meaning, M::kKey);
  EXPECT_EQ(key.key, kUnnamedKey);
  EXPECT_LT(key.length, 100U);
  const std::u32string string = U"\x1b]" + std::u32string(2000, U'x');
  const EscapeDecoding report = DecodeEscapeSequence(string, true);
  EXPECT_EQ(report.meaning, M::kReport);
  EXPECT_LT(report.length, 1000U);
}

}  // namespace
