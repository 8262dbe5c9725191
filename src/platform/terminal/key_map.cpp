#include "platform/terminal/key_map.h"

#include <array>

#include "platform/names/codepage.h"

namespace {

constexpr BYTE kBackspaceScan = 0x0E;
constexpr BYTE kTabScan = 0x0F;
constexpr BYTE kEnterScan = 0x1C;

// Scan codes of the printable ASCII characters 0x20-0x7E on a US keyboard;
// shifted characters share their key's code.
constexpr std::array<BYTE, 95> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

BYTE PrintableScan(char32_t character) {
  return kPrintableScan[character - 0x20];
}

// Scan codes of the navigation keys: plain (Shift gives the same), with Ctrl,
// with Alt; 0 where the keyboard has none.
struct NavigationCodes {
  KeyName key;
  BYTE plain;
  BYTE ctrl;
  BYTE alt;
};

constexpr std::array<NavigationCodes, 10> kNavigation = {{
    {KeyName::kHome, 0x47, 0x77, 0x97},
    {KeyName::kUp, 0x48, 0x8D, 0x98},
    {KeyName::kPageUp, 0x49, 0x84, 0x99},
    {KeyName::kLeft, 0x4B, 0x73, 0x9B},
    {KeyName::kRight, 0x4D, 0x74, 0x9D},
    {KeyName::kEnd, 0x4F, 0x75, 0x9F},
    {KeyName::kDown, 0x50, 0x91, 0xA0},
    {KeyName::kPageDown, 0x51, 0x76, 0xA1},
    {KeyName::kInsert, 0x52, 0x92, 0xA2},
    {KeyName::kDelete, 0x53, 0x93, 0xA3},
}};

// F1-F10 and F11-F12 by modifier: none, Shift, Ctrl, Alt.
constexpr std::array<BYTE, 4> kF1Scan = {0x3B, 0x54, 0x5E, 0x68};
constexpr std::array<BYTE, 4> kF11Scan = {0x85, 0x87, 0x89, 0x8B};

bool MapFunctionKey(int number, KeyModifier modifier, PcKey& out) {
  const auto index = static_cast<std::size_t>(modifier);
  out.character = 0;
  out.scan = number <= 10 ? static_cast<BYTE>(kF1Scan[index] + number - 1)
                          : static_cast<BYTE>(kF11Scan[index] + number - 11);
  return true;
}

}  // namespace

bool MapNamedKey(KeyName key, KeyModifier modifier, PcKey& out) {
  if (key >= KeyName::kF1 && key <= KeyName::kF12) {
    return MapFunctionKey(static_cast<int>(key) - static_cast<int>(KeyName::kF1) + 1, modifier,
                          out);
  }
  for (const NavigationCodes& codes : kNavigation) {
    if (codes.key == key) {
      out.character = 0;
      out.scan = modifier == KeyModifier::kCtrl  ? codes.ctrl
                 : modifier == KeyModifier::kAlt ? codes.alt
                                                 : codes.plain;
      return true;
    }
  }
  switch (key) {
    case KeyName::kBackspace:
      out.character = modifier == KeyModifier::kCtrl  ? 0x7F
                      : modifier == KeyModifier::kAlt ? 0x00
                                                      : 0x08;
      out.scan = kBackspaceScan;
      return true;
    case KeyName::kKeypadEnter:
      out.character = modifier == KeyModifier::kCtrl  ? 0x0A
                      : modifier == KeyModifier::kAlt ? 0x00
                                                      : 0x0D;
      out.scan = kEnterScan;
      return true;
    case KeyName::kTab:
      if (modifier == KeyModifier::kCtrl || modifier == KeyModifier::kAlt) {
        return false;
      }
      out.character = modifier == KeyModifier::kShift ? 0x00 : 0x09;
      out.scan = kTabScan;
      return true;
    default:
      return false;
  }
}

bool MapTypedCharacter(char32_t character, PcKey& out) {
  if (character >= 0x20 && character <= 0x7E) {
    out = {static_cast<BYTE>(character), PrintableScan(character)};
    return true;
  }
  switch (character) {
    case 0x00:  // Ctrl+Space, Ctrl+@
      out = {0x00, 0x03};
      return true;
    case 0x08:  // what many terminals send for Backspace
    case 0x7F:
      out = {0x08, kBackspaceScan};
      return true;
    case 0x09:
      out = {0x09, kTabScan};
      return true;
    case 0x0A:  // Ctrl+Enter
      out = {0x0A, kEnterScan};
      return true;
    case 0x0D:
      out = {0x0D, kEnterScan};
      return true;
    case kEscKey.character:
      out = kEscKey;
      return true;
    case 0x1C:  // Ctrl+backslash
      out = {0x1C, PrintableScan('\\')};
      return true;
    case 0x1D:  // Ctrl+]
      out = {0x1D, PrintableScan(']')};
      return true;
    case 0x1E:  // Ctrl+^
      out = {0x1E, PrintableScan('^')};
      return true;
    case 0x1F:  // Ctrl+_
      out = {0x1F, PrintableScan('_')};
      return true;
    default:
      break;
  }
  if (character >= 0x01 && character <= 0x1A) {  // Ctrl+letter
    out = {static_cast<BYTE>(character), PrintableScan(U'a' + character - 1)};
    return true;
  }
  if (character < 0x80) {
    return false;
  }
  BYTE byte = 0;
  if (!UnicodeToCodePage(character, byte)) {
    return false;
  }
  out = {byte, 0};
  return true;
}

bool MapAltCharacter(char32_t character, PcKey& out) {
  if (character >= 'A' && character <= 'Z') {
    character += 'a' - 'A';
  }
  if (character >= 'a' && character <= 'z') {
    out = {0, PrintableScan(character)};
    return true;
  }
  // Alt with the top row gives codes of their own: 1-9, 0, -, =.
  constexpr char32_t kTopRow[] = U"1234567890-=";
  for (BYTE i = 0; i < 12; ++i) {
    if (kTopRow[i] == character) {
      out = {0, static_cast<BYTE>(0x78 + i)};
      return true;
    }
  }
  return false;
}
