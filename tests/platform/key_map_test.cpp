/*
 * Checks how keys become pairs of a character byte and a scan code byte. The first three tests
 * walk tables through the mappers for named keys, typed characters and characters with Alt, then
 * try input that must be refused, which the mappers report by returning false. The last test goes
 * through TestHost instead, turning a script of key names into queued pairs and comparing the
 * whole queue in order.
 */
#include "platform/terminal/key_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/test_host.h"

namespace {

using KN = KeyName;
using KM = KeyModifier;

// A character of 0 marks a key that has no character, so the scan code alone tells such keys
// apart.
struct NamedCase {
  KeyName key;
  KeyModifier modifier;
  BYTE character;
  BYTE scan;
};

// Plain F1 to F10 run from 0x3B to 0x44 and Shift-F1 to Shift-F10 from 0x54 to 0x5D, but F11 and
// F12 don't continue those runs: plain F11 is 0x85, not 0x45. Shift-PgUp keeps the plain key's
// 0x49, while Ctrl-PgUp has its own 0x84.
TEST(KeyMapTest, NamedKeysGiveThePcCodes) {
  const NamedCase cases[] = {
      {KN::kPageUp, KM::kNone, 0, 0x49},
      {KN::kPageDown, KM::kNone, 0, 0x51},
      {KN::kHome, KM::kNone, 0, 0x47},
      {KN::kEnd, KM::kNone, 0, 0x4F},
      {KN::kUp, KM::kNone, 0, 0x48},
      {KN::kDown, KM::kNone, 0, 0x50},
      {KN::kLeft, KM::kNone, 0, 0x4B},
      {KN::kRight, KM::kNone, 0, 0x4D},
      {KN::kInsert, KM::kNone, 0, 0x52},
      {KN::kDelete, KM::kNone, 0, 0x53},
      {KN::kF1, KM::kNone, 0, 0x3B},
      {KN::kF2, KM::kNone, 0, 0x3C},
      {KN::kF3, KM::kNone, 0, 0x3D},
      {KN::kF4, KM::kNone, 0, 0x3E},
      {KN::kF5, KM::kNone, 0, 0x3F},
      {KN::kF6, KM::kNone, 0, 0x40},
      {KN::kF7, KM::kNone, 0, 0x41},
      {KN::kF8, KM::kNone, 0, 0x42},
      {KN::kF9, KM::kNone, 0, 0x43},
      {KN::kF10, KM::kNone, 0, 0x44},
      {KN::kF11, KM::kNone, 0, 0x85},
      {KN::kF12, KM::kNone, 0, 0x86},
      {KN::kF1, KM::kShift, 0, 0x54},
      {KN::kF10, KM::kShift, 0, 0x5D},
      {KN::kF1, KM::kCtrl, 0, 0x5E},
      {KN::kF9, KM::kCtrl, 0, 0x66},
      {KN::kF1, KM::kAlt, 0, 0x68},
      {KN::kF10, KM::kAlt, 0, 0x71},
      {KN::kF12, KM::kShift, 0, 0x88},
      {KN::kF11, KM::kCtrl, 0, 0x89},
      {KN::kF12, KM::kAlt, 0, 0x8C},
      {KN::kPageUp, KM::kShift, 0, 0x49},
      {KN::kPageUp, KM::kCtrl, 0, 0x84},
      {KN::kPageDown, KM::kCtrl, 0, 0x76},
      {KN::kHome, KM::kCtrl, 0, 0x77},
      {KN::kEnd, KM::kCtrl, 0, 0x75},
      {KN::kLeft, KM::kCtrl, 0, 0x73},
      {KN::kRight, KM::kCtrl, 0, 0x74},
      {KN::kUp, KM::kAlt, 0, 0x98},
      {KN::kEnd, KM::kAlt, 0, 0x9F},
      {KN::kBackspace, KM::kNone, 0x08, 0x0E},
      {KN::kBackspace, KM::kCtrl, 0x7F, 0x0E},
      {KN::kKeypadEnter, KM::kNone, 0x0D, 0x1C},
      {KN::kTab, KM::kNone, 0x09, 0x0F},
      {KN::kTab, KM::kShift, 0x00, 0x0F},
  };
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(c.key) << " modifier "
                                    << static_cast<int>(c.modifier));
    PcKey key;
    // A failed ASSERT leaves the whole test, so a refused key is never compared; a wrong code only
    // fails its EXPECT and the later cases still run.
    ASSERT_TRUE(MapNamedKey(c.key, c.modifier, key));
    EXPECT_EQ(key, (PcKey{c.character, c.scan}));
  }
  PcKey key;
  // Tab maps plain and with Shift, so this refusal belongs to the combination and not to the key.
  EXPECT_FALSE(MapNamedKey(KN::kTab, KM::kCtrl, key));
}

struct CharacterCase {
  char32_t typed;
  BYTE character;
  BYTE scan;
};

// The scan code names the key, not the character: 'a', 'A' and 0x01 (Ctrl-A) all give 0x1E. 0x0A
// takes Enter's 0x1C, 0x7F becomes Backspace's 0x08, and characters such as U'é' get a code page
// byte with scan code 0.
TEST(KeyMapTest, TypedCharactersGiveTheirCodeAndTheirKeysScanCode) {
  const CharacterCase cases[] = {
      {U'a', 'a', 0x1E},  {U'A', 'A', 0x1E},   {U'z', 'z', 0x2C},  {U'q', 'q', 0x10},
      {U'm', 'm', 0x32},  {U'1', '1', 0x02},   {U'0', '0', 0x0B},  {U'!', '!', 0x02},
      {U'@', '@', 0x03},  {U')', ')', 0x0B},   {U' ', ' ', 0x39},  {U'-', '-', 0x0C},
      {U'_', '_', 0x0C},  {U'=', '=', 0x0D},   {U'+', '+', 0x0D},  {U'[', '[', 0x1A},
      {U'}', '}', 0x1B},  {U';', ';', 0x27},   {U'"', '"', 0x28},  {U'`', '`', 0x29},
      {U'~', '~', 0x29},  {U'\\', '\\', 0x2B}, {U'|', '|', 0x2B},  {U',', ',', 0x33},
      {U'>', '>', 0x34},  {U'/', '/', 0x35},   {U'?', '?', 0x35},  {U'*', '*', 0x09},
      {0x1B, 0x1B, 0x01}, {0x0D, 0x0D, 0x1C},  {0x09, 0x09, 0x0F}, {0x7F, 0x08, 0x0E},
      {0x08, 0x08, 0x0E}, {0x01, 0x01, 0x1E},  {0x1A, 0x1A, 0x2C}, {0x0A, 0x0A, 0x1C},
      {0x00, 0x00, 0x03}, {U'é', 0x82, 0x00},  {U'Ç', 0x80, 0x00}, {U'ß', 0xE1, 0x00},
  };
  for (const CharacterCase& c : cases) {
    // The cast makes the stream print a number, so U'é' is traced as U+e9.
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.typed));
    PcKey key;
    ASSERT_TRUE(MapTypedCharacter(c.typed, key));
    EXPECT_EQ(key, (PcKey{c.character, c.scan}));
  }
  PcKey key;
  EXPECT_FALSE(MapTypedCharacter(U'€', key));  // not in the code page
  EXPECT_FALSE(MapTypedCharacter(0x9B, key));  // a C1 control
  // This lies above 0xFFFF; cut to 16 bits it would be looked up as 0xF600.
  EXPECT_FALSE(MapTypedCharacter(0x1F600, key));
}

// Letters keep their ordinary scan code in either case, but the digit row changes: '1' is 0x02
// when typed and 0x78 with Alt.
TEST(KeyMapTest, AltCharactersGiveCharacterZeroAndTheirKeysScanCode) {
  const CharacterCase cases[] = {
      {U'a', 0, 0x1E}, {U'X', 0, 0x2D}, {U'1', 0, 0x78},
      {U'0', 0, 0x81}, {U'-', 0, 0x82}, {U'=', 0, 0x83},
  };
  for (const CharacterCase& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.typed));
    PcKey key;
    ASSERT_TRUE(MapAltCharacter(c.typed, key));
    EXPECT_EQ(key, (PcKey{c.character, c.scan}));
  }
  PcKey key;
  EXPECT_FALSE(MapAltCharacter(U'[', key));
  // The same character is accepted when typed without Alt, as 0x82.
  EXPECT_FALSE(MapAltCharacter(U'é', key));
}

// The unit tests' key scripts are the end-to-end tests' text, given the codes
// the terminal layer would give each key.
TEST(KeyMapTest, KeyScriptsGiveTheCodesOfTheKeyTable) {
  TestHost host;
  // The double space after PgDn must add no entry: sixteen names give sixteen pairs.
  ASSERT_TRUE(
      host.PushKeys("PgUp PgDn  Home End F1 F2 F3 F4 F5 F9 Esc a Shift-F1 Alt-x Ctrl-C Enter"));
  const std::vector<std::pair<BYTE, BYTE>> expected = {
      {0, 0x49}, {0, 0x51}, {0, 0x47},    {0, 0x4F},   {0, 0x3B},    {0, 0x3C},
      {0, 0x3D}, {0, 0x3E}, {0, 0x3F},    {0, 0x43},   {0x1B, 0x01}, {'a', 0x1E},
      {0, 0x54}, {0, 0x2D}, {0x03, 0x2E}, {0x0D, 0x1C}};
  // The parentheses matter: braces would build a vector holding the two iterators instead of the
  // keys between them.
  EXPECT_EQ(std::vector(host.keys.begin(), host.keys.end()), expected);
  // "PgDn Nope" starts with a valid key, yet nothing may be queued, so a script is taken whole or
  // not at all.
  for (const char* script : {"PgDn Nope", "F13", "Shift-Ctrl-F1", "ab"}) {
    // Without this, the sixteen keys pushed above would fail the first emptiness check.
    host.keys.clear();
    EXPECT_FALSE(host.PushKeys(script)) << script;
    EXPECT_TRUE(host.keys.empty()) << script;
  }
}

}  // namespace
