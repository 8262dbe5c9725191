// How host names appear to the program: the alias rules (the basis, the tails
// and their assignment) and the store of a directory's names.
#include "platform/names/short_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/names/alias_rules.h"
#include "platform/names/codepage.h"

namespace {

constexpr std::string_view kForbiddenCharacters = "\"*+,/:;<=>?[\\]|";
constexpr char kTailMark = '~';
/// A code-page character takes at most 3 bytes of UTF-8.
constexpr std::size_t kLongestShortHostName = kShortNameLength * 3;
/// The bytes of the host names kept together.
constexpr std::size_t kNameBlockBytes = std::size_t{1} << 16;

constexpr std::array<bool, 256> MakeShortNameCharacters() {
  std::array<bool, 256> allowed{};
  for (std::size_t byte = 0x20; byte < allowed.size(); ++byte) {
    allowed[byte] = byte != ' ' && byte != '.' &&
                    kForbiddenCharacters.find(static_cast<char>(byte)) == std::string_view::npos;
  }
  return allowed;
}
constexpr std::array<bool, 256> kShortNameCharacters = MakeShortNameCharacters();

// Writes START~N.EXT (START~N without an extension) into `alias`; gives its
// length.
std::size_t WriteAlias(std::string_view start, unsigned tail, std::string_view extension,
                       std::array<char, kShortNameLength>& alias) {
  std::size_t length = 0;
  for (const char c : start) {
    alias[length++] = c;
  }
  alias[length++] = kTailMark;
  const unsigned digit_count = DigitCount(tail);
  for (unsigned k = digit_count; k > 0; --k, tail /= 10) {
    alias[length + k - 1] = static_cast<char>('0' + tail % 10);
  }
  length += digit_count;
  if (!extension.empty()) {
    alias[length++] = '.';
    for (const char c : extension) {
      alias[length++] = c;
    }
  }
  return length;
}

using TakenTail = DirectoryNames::TakenTail;
using WaitingName = DirectoryNames::WaitingName;

bool SameBasis(const WaitingName& a, const WaitingName& b) {
  return a.extension == b.extension && a.base == b.base;
}

// The text of a number from BigEndianWord: its bytes up to the first zero.
std::size_t WordText(std::uint64_t word, unsigned bytes, char* text) {
  std::size_t length = 0;
  for (unsigned k = 0; k < bytes; ++k) {
    const auto byte = static_cast<char>(word >> (8 * (bytes - 1 - k)));
    if (byte == 0) {
      break;
    }
    text[length++] = byte;
  }
  return length;
}

// Reads an upper-case short name as a taken tail; false when it does not
// have the form of an alias.
bool ReadTakenTail(std::string_view name, TakenTail& taken) {
  const std::size_t dot = name.find('.');
  const std::string_view before_dot = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  const std::size_t mark = before_dot.rfind(kTailMark);
  if (mark == std::string_view::npos) {
    return false;
  }
  const std::string_view digits = before_dot.substr(mark + 1);
  if (digits.empty() || digits.size() > kLongestTailDigits || digits[0] == '0') {
    return false;
  }
  unsigned tail = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return false;
    }
    tail = tail * 10 + static_cast<unsigned>(c - '0');
  }
  taken = {ExtensionWord(extension), BigEndianWord(before_dot.substr(0, mark), 0), tail};
  return true;
}

// Puts names whose host names agree in their first 8 bytes in byte order of
// their host names (names alike in order of their entries). Such names often
// agree much further: they are compared by the 8 bytes after all they share,
// and in whole only where those agree too.
void OrderByHostName(const DirectoryNames& names, std::vector<WaitingName>::iterator first,
                     std::vector<WaitingName>::iterator end) {
  const std::string_view leader = names.host(first->entry);
  std::size_t shared = leader.size();
  for (auto name = first + 1; name != end; ++name) {
    const std::string_view host = names.host(name->entry);
    const std::size_t limit = std::min(shared, host.size());
    shared = static_cast<std::size_t>(
        std::mismatch(leader.begin(), leader.begin() + static_cast<std::ptrdiff_t>(limit),
                      host.begin())
            .first -
        leader.begin());
  }
  for (auto name = first; name != end; ++name) {
    name->order = BigEndianWord(names.host(name->entry), shared);
  }
  std::sort(first, end, [&names](const WaitingName& a, const WaitingName& b) {
    if (a.order != b.order) {
      return a.order < b.order;
    }
    const std::string_view host_a = names.host(a.entry);
    const std::string_view host_b = names.host(b.entry);
    return host_a != host_b ? host_a < host_b : a.entry < b.entry;
  });
}

// The tails of one number of digits that the aliases of one start and
// extension share: the next one that may be free. The bases come in an order
// in which those sharing a start come one after another, so one space per
// number of digits is enough, begun anew when the start changes.
struct TailSpace {
  std::uint32_t extension = 0;
  std::uint64_t start = 0;
  unsigned next = 0;
};
using TailSpaces = std::array<TailSpace, kLongestTailDigits>;

// Takes the lowest free tail for a name of a basis, from `digits` digits on
// (more digits cut the base further); gives 0 when none is left.
unsigned TakeTail(TailSpaces& spaces, const std::vector<TakenTail>& taken, const WaitingName& name,
                  unsigned& digits) {
  unsigned lowest = 1;
  for (unsigned k = 1; k < digits; ++k) {
    lowest *= 10;
  }
  for (; digits <= kLongestTailDigits; ++digits, lowest *= 10) {
    const std::uint64_t start = WordStart(name.base, kShortBaseLength - 1 - digits);
    TailSpace& space = spaces[digits - 1];
    if (space.next == 0 || space.start != start || space.extension != name.extension) {
      space = {name.extension, start, lowest};
    }
    unsigned tail = space.next;
    while (tail < lowest * 10 &&
           std::binary_search(taken.begin(), taken.end(), TakenTail{name.extension, start, tail})) {
      ++tail;
    }
    if (tail < lowest * 10) {
      space.next = tail + 1;
      return tail;
    }
    space.next = tail;
  }
  return 0;
}

}  // namespace

bool IsAscii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) {
    any |= static_cast<unsigned char>(c);
  }
  return any < 0x80;
}

Basis BasisOf(std::string_view host_name, bool ascii, std::string& scratch) {
  std::string_view text = host_name;
  if (!ascii) {
    Utf8ToCodePage(host_name, scratch, kCodePageSubstitute);
    text = scratch;
  }
  const auto clean = [](BYTE byte) {
    return IsShortNameCharacter(byte) ? static_cast<char>(byte) : kCodePageSubstitute;
  };
  const std::size_t last_dot = text.rfind('.');
  Basis basis;
  bool kept_any = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (i == last_dot && kept_any) {
      break;
    }
    const BYTE byte = CodePageUpper(static_cast<BYTE>(text[i]));
    if (byte == ' ' || byte == '.') {
      continue;
    }
    kept_any = true;
    if (basis.base_length == kShortBaseLength) {
      // The base is full: only the extension is left to find.
      i = last_dot != std::string_view::npos && last_dot > i ? last_dot : text.size();
      break;
    }
    basis.base[basis.base_length++] = clean(byte);
  }
  for (++i; i < text.size() && basis.extension_length < kShortExtensionLength; ++i) {
    const BYTE byte = CodePageUpper(static_cast<BYTE>(text[i]));
    if (byte != ' ') {
      basis.extension[basis.extension_length++] = clean(byte);
    }
  }
  if (basis.base_length == 0) {
    basis.base[basis.base_length++] = kCodePageSubstitute;
  }
  return basis;
}

unsigned DigitCount(unsigned number) {
  unsigned count = 1;
  while (number >= 10) {
    number /= 10;
    ++count;
  }
  return count;
}

bool AliasNameBefore(const WaitingName& a, const WaitingName& b) {
  if (a.extension != b.extension) {
    return a.extension < b.extension;
  }
  if (a.base != b.base) {
    return a.base < b.base;
  }
  return a.order < b.order;
}

std::uint32_t ExtensionWord(std::string_view extension) {
  return static_cast<std::uint32_t>(BigEndianWord(extension, 0) >> 32);
}

std::uint64_t WordStart(std::uint64_t word, std::size_t length) {
  return length == 0 ? 0 : word & ~(~std::uint64_t{0} >> (8 * length));
}

bool IsShortNameCharacter(BYTE byte) {
  return kShortNameCharacters[byte];
}

bool IsValidShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > kShortBaseLength) {
    return false;
  }
  if (dot != std::string_view::npos &&
      (extension.empty() || extension.size() > kShortExtensionLength)) {
    return false;
  }
  const auto allowed = [](char c) { return IsShortNameCharacter(static_cast<BYTE>(c)); };
  return std::all_of(base.begin(), base.end(), allowed) &&
         std::all_of(extension.begin(), extension.end(), allowed);
}

std::uint32_t DirectoryNames::Store(std::string_view host_name) {
  const std::size_t size = host_name.size() + 1;
  if (blocks_.empty() || last_block_size_ - last_block_used_ < size) {
    last_block_size_ = std::max(kNameBlockBytes, size);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(last_block_size_));
    last_block_used_ = 0;
  }
  char* place = blocks_.back().get() + last_block_used_;
  std::memcpy(place, host_name.data(), host_name.size());
  place[host_name.size()] = '\0';
  const auto offset = static_cast<std::uint32_t>(((blocks_.size() - 1) << 16) | last_block_used_);
  // A block of one long name takes nothing more: offsets within fit 16 bits.
  last_block_used_ = size > kNameBlockBytes ? last_block_size_ : last_block_used_ + size;
  return offset;
}

bool DirectoryNames::Add(std::string_view host_name, HostEntryKind kind) {
  Entry entry{};
  entry.kind = kind;
  entry.offset = Store(host_name);
  entry.length = static_cast<std::uint32_t>(host_name.size());
  std::string_view code_page;
  entry.ascii = IsAscii(host_name);
  if (entry.ascii) {
    code_page = host_name;
  } else if (host_name.size() <= kLongestShortHostName &&
             Utf8ToCodePage(host_name, scratch_, kCodePageSubstitute)) {
    code_page = scratch_;
  }
  if (code_page.size() <= kShortNameLength && IsValidShortName(code_page)) {
    std::memcpy(entry.shown.data(), code_page.data(), code_page.size());
    entry.shown_length = static_cast<std::uint8_t>(code_page.size());
    if (code_page.find(kTailMark) != std::string_view::npos) {
      with_tail_mark_.push_back(static_cast<std::uint32_t>(entries_.size()));
    }
  } else {
    entry.aliased = true;
    ++aliased_count_;
  }
  entries_.push_back(entry);
  return !entry.aliased;
}

void DirectoryNames::AssignTails(std::vector<WaitingName>::iterator first,
                                 std::vector<WaitingName>::iterator end,
                                 const std::vector<TakenTail>& taken) {
  // Ordering within each basis where the starts of host names do not tell,
  // then the tails of the basis in that order.
  TailSpaces spaces{};
  while (first != end) {
    const auto basis_end = std::find_if_not(
        first, end, [&first](const WaitingName& name) { return SameBasis(name, *first); });
    for (auto run = first; run != basis_end;) {
      const auto run_end = std::find_if(
          run + 1, basis_end, [&run](const WaitingName& name) { return name.order != run->order; });
      if (run_end - run > 1) {
        OrderByHostName(*this, run, run_end);
      }
      run = run_end;
    }
    unsigned digits = 1;
    for (auto name = first; name != basis_end; ++name) {
      const unsigned tail = TakeTail(spaces, taken, *name, digits);
      if (tail == 0) {
        // No tail is left: the names after it stay unshown.
        break;
      }
      char base[kShortBaseLength];
      char extension[kShortExtensionLength + 1];
      const std::size_t base_length = std::min<std::size_t>(
          WordText(name->base, kShortBaseLength, base), kShortBaseLength - 1 - DigitCount(tail));
      Entry& entry = entries_[name->entry];
      entry.shown_length = static_cast<std::uint8_t>(WriteAlias(
          {base, base_length}, tail,
          {extension, WordText(name->extension, sizeof extension, extension)}, entry.shown));
    }
    first = basis_end;
  }
}

std::vector<TakenTail> DirectoryNames::GatherTakenTails() const {
  // Every alias holds a tail mark, so only shown names holding one can collide.
  std::vector<TakenTail> taken;
  for (const std::uint32_t i : with_tail_mark_) {
    TakenTail tail{};
    if (!entries_[i].aliased && ReadTakenTail(CodePageUpperText(shown(i)), tail)) {
      taken.push_back(tail);
    }
  }
  std::sort(taken.begin(), taken.end());
  return taken;
}

bool DirectoryNames::WaitsForAlias(std::size_t i) const {
  return entries_[i].aliased && entries_[i].shown_length == 0 && !entries_[i].pending;
}

void DirectoryNames::AssignAliases() {
  SeparateCaseTwins();
  AssignAllTails();
}

void DirectoryNames::AssignAllTails() {
  // Grouping: the names that need an alias, by basis.
  std::vector<WaitingName> waiting;
  waiting.reserve(aliased_count_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (WaitsForAlias(i)) {
      const Basis basis = BasisOf(host(i), entries_[i].ascii, scratch_);
      waiting.push_back({ExtensionWord({basis.extension.data(), basis.extension_length}),
                         static_cast<std::uint32_t>(i),
                         BigEndianWord({basis.base.data(), basis.base_length}, 0),
                         BigEndianWord(host(i), 0)});
    }
  }
  std::sort(waiting.begin(), waiting.end(), AliasNameBefore);
  AssignTails(waiting.begin(), waiting.end(), GatherTakenTails());
}
