#include "platform/host_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/codepage.h"

namespace {

constexpr std::string_view kForbiddenCharacters = "\"*+,/:;<=>?[\\]|";
constexpr char kSubstitute = '_';
constexpr char kTailMark = '~';
/// A code-page character takes at most 3 bytes of UTF-8.
constexpr std::size_t kLongestShortHostName = kShortNameLength * 3;
/// The largest tail: '~' and 7 digits fill the base.
constexpr unsigned kLargestTail = 9999999;

constexpr std::array<bool, 256> MakeShortNameCharacters() {
  std::array<bool, 256> allowed{};
  for (std::size_t byte = 0x20; byte < allowed.size(); ++byte) {
    allowed[byte] = byte != ' ' && byte != '.' &&
                    kForbiddenCharacters.find(static_cast<char>(byte)) == std::string_view::npos;
  }
  return allowed;
}
constexpr std::array<bool, 256> kShortNameCharacters = MakeShortNameCharacters();

bool IsAscii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) {
    any |= static_cast<unsigned char>(c);
  }
  return any < 0x80;
}

BYTE UpperByte(char c) {
  const auto byte = static_cast<BYTE>(c);
  if (byte < 0x80) {
    return byte >= 'a' && byte <= 'z' ? static_cast<BYTE>(byte - 0x20) : byte;
  }
  return CodePageUpper(byte);
}

// 8 bytes of text from `from` on (zero past its end) as a big-endian number,
// so that numbers order as the texts do.
std::uint64_t BigEndianWord(std::string_view text, std::size_t from) {
  unsigned char bytes[8] = {};
  if (from < text.size()) {
    std::memcpy(bytes, text.data() + from, std::min<std::size_t>(8, text.size() - from));
  }
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return __builtin_bswap64(word);
}

// The length of the common start of two texts.
std::size_t CommonStart(std::string_view a, std::string_view b) {
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t same = 0;
  while (same + 8 <= limit && std::memcmp(a.data() + same, b.data() + same, 8) == 0) {
    same += 8;
  }
  while (same < limit && a[same] == b[same]) {
    ++same;
  }
  return same;
}

// Up to 16 bytes of text as a pair of numbers that order as the text does.
// Host names and shown names hold no zero byte, so zero is padding.
struct NameKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const NameKey&) const = default;
  bool operator<(const NameKey& other) const {
    return high != other.high ? high < other.high : low < other.low;
  }
};

struct NameKeyHash {
  std::size_t operator()(const NameKey& key) const {
    std::uint64_t h = key.high ^ (key.low * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
  }
};

// The names an alias may not take. An alias reads START~N or START~N.EXT, N
// without leading zeros; each such name is kept as the number N in the set of
// its start and extension, so that the tails of one basis are looked up side
// by side. Names of any other form can never equal an alias.
class TakenTails {
 public:
  // The tails taken for a start and extension.
  std::vector<bool>& For(std::string_view start, std::string_view extension) {
    return tails_[NameKey{BigEndianWord(start, 0), BigEndianWord(extension, 0)}];
  }

  // Takes a tail of a set; false when it was taken already.
  static bool Take(std::vector<bool>& tails, unsigned tail) {
    if (tails.size() <= tail) {
      tails.resize(std::max<std::size_t>(tail + 1, 2 * tails.size()));
    }
    if (tails[tail]) {
      return false;
    }
    tails[tail] = true;
    return true;
  }

  // Takes an upper-case short name when it has the form of an alias.
  void TakeName(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view before_dot = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    const std::size_t mark = before_dot.rfind(kTailMark);
    if (mark == std::string_view::npos) {
      return;
    }
    const std::string_view digits = before_dot.substr(mark + 1);
    if (digits.empty() || digits.size() > 7 || digits[0] == '0') {
      return;
    }
    unsigned tail = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') {
        return;
      }
      tail = tail * 10 + static_cast<unsigned>(c - '0');
    }
    Take(For(before_dot.substr(0, mark), extension), tail);
  }

 private:
  std::unordered_map<NameKey, std::vector<bool>, NameKeyHash> tails_;
};

struct Basis {
  std::array<char, kShortBaseLength> base{};
  std::uint8_t base_length = 0;
  std::array<char, kShortExtensionLength> extension{};
  std::uint8_t extension_length = 0;
};

// The alias basis of a host name; `scratch` is working space. Spaces are
// dropped everywhere and dots at the start; the extension follows the last dot
// that comes after a kept character.
Basis BasisOf(std::string_view host_name, bool ascii, std::string& scratch) {
  std::string_view text = host_name;
  if (!ascii) {
    Utf8ToCodePage(host_name, scratch, kSubstitute);
    text = scratch;
  }
  const auto clean = [](BYTE byte) {
    return IsShortNameCharacter(byte) ? static_cast<char>(byte) : kSubstitute;
  };
  const std::size_t last_dot = text.rfind('.');
  Basis basis;
  bool kept_any = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (i == last_dot && kept_any) {
      break;
    }
    const BYTE byte = UpperByte(text[i]);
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
    const BYTE byte = UpperByte(text[i]);
    if (byte != ' ') {
      basis.extension[basis.extension_length++] = clean(byte);
    }
  }
  if (basis.base_length == 0) {
    basis.base[basis.base_length++] = kSubstitute;
  }
  return basis;
}

// One name waiting for its alias: its order key within its basis (see
// AssignAliases) and its place among the waiting names.
struct Slot {
  std::uint64_t order_key;
  std::uint32_t pending;
};

// Sorts slots by order key, a byte at a time from the lowest (stable), leaving
// out the bytes in which all keys agree.
void SortByOrderKey(std::vector<Slot>::iterator first, std::vector<Slot>::iterator end,
                    std::vector<Slot>& scratch) {
  const auto count = static_cast<std::size_t>(end - first);
  if (count < 64) {
    std::stable_sort(first, end,
                     [](const Slot& a, const Slot& b) { return a.order_key < b.order_key; });
    return;
  }
  scratch.resize(count);
  Slot* from = &*first;
  Slot* to = scratch.data();
  for (unsigned shift = 0; shift < 64; shift += 8) {
    std::array<std::size_t, 256> place{};
    for (std::size_t k = 0; k < count; ++k) {
      ++place[(from[k].order_key >> shift) & 0xFF];
    }
    if (place[(from[0].order_key >> shift) & 0xFF] == count) {
      continue;
    }
    std::size_t next = 0;
    for (std::size_t& p : place) {
      const std::size_t size = p;
      p = next;
      next += size;
    }
    for (std::size_t k = 0; k < count; ++k) {
      to[place[(from[k].order_key >> shift) & 0xFF]++] = from[k];
    }
    std::swap(from, to);
  }
  if (from != &*first) {
    std::copy(from, from + count, first);
  }
}

unsigned DigitCount(unsigned number) {
  unsigned count = 1;
  while (number >= 10) {
    number /= 10;
    ++count;
  }
  return count;
}

// The start of an alias of a basis whose tail has `digit_count` digits: the
// base cut so that base and tail fit 8 characters.
std::string_view AliasStart(const Basis& basis, unsigned digit_count) {
  return {basis.base.data(),
          std::min<std::size_t>(basis.base_length, kShortBaseLength - 1 - digit_count)};
}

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

}  // namespace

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

std::string CodePageUpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = static_cast<char>(CodePageUpper(static_cast<BYTE>(c)));
  }
  return upper;
}

bool EqualIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) {
    return false;
  }
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (CodePageUpper(static_cast<BYTE>(left[i])) != CodePageUpper(static_cast<BYTE>(right[i]))) {
      return false;
    }
  }
  return true;
}

AliasBasis MakeAliasBasis(std::string_view host_name) {
  std::string scratch;
  const Basis basis = BasisOf(host_name, IsAscii(host_name), scratch);
  return {std::string(basis.base.data(), basis.base_length),
          std::string(basis.extension.data(), basis.extension_length)};
}

bool DirectoryNames::Add(std::string_view host_name) {
  Entry entry{};
  entry.offset = static_cast<std::uint32_t>(bytes_.size());
  entry.length = static_cast<std::uint32_t>(host_name.size());
  bytes_.insert(bytes_.end(), host_name.begin(), host_name.end());
  bytes_.push_back('\0');
  std::string_view code_page;
  entry.ascii = IsAscii(host_name);
  if (entry.ascii) {
    code_page = host_name;
  } else if (host_name.size() <= kLongestShortHostName &&
             Utf8ToCodePage(host_name, scratch_, kSubstitute)) {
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
  }
  entries_.push_back(entry);
  return !entry.aliased;
}

std::size_t DirectoryNames::Find(std::string_view host_name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (host(i) == host_name) {
      return i;
    }
  }
  return entries_.size();
}

void DirectoryNames::AssignAliases() {
  // The names that need an alias, with their bases, gathered by basis.
  std::vector<std::uint32_t> entry_of;
  std::vector<Basis> basis_of;
  std::vector<std::uint32_t> group_of;
  std::unordered_map<NameKey, std::uint32_t, NameKeyHash> group_by_basis;
  std::vector<NameKey> group_basis;
  std::uint32_t last_group = 0;
  entry_of.reserve(entries_.size());
  basis_of.reserve(entries_.size());
  group_of.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].aliased || entries_[i].shown_length != 0) {
      continue;
    }
    const Basis basis = BasisOf(host(i), entries_[i].ascii, scratch_);
    const NameKey key{BigEndianWord({basis.base.data(), basis.base_length}, 0),
                      BigEndianWord({basis.extension.data(), basis.extension_length}, 0)};
    // Names of one basis often come one after another.
    if (group_basis.empty() || !(group_basis[last_group] == key)) {
      const auto found =
          group_by_basis.try_emplace(key, static_cast<std::uint32_t>(group_basis.size())).first;
      if (found->second == group_basis.size()) {
        group_basis.push_back(key);
      }
      last_group = found->second;
    }
    entry_of.push_back(static_cast<std::uint32_t>(i));
    basis_of.push_back(basis);
    group_of.push_back(last_group);
  }
  if (entry_of.empty()) {
    return;
  }

  // The bases in their own order, each with its names side by side.
  std::vector<std::uint32_t> groups(group_basis.size());
  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    groups[g] = g;
  }
  std::sort(groups.begin(), groups.end(), [&group_basis](std::uint32_t a, std::uint32_t b) {
    return group_basis[a] < group_basis[b];
  });
  std::vector<std::size_t> group_size(groups.size(), 0);
  for (const std::uint32_t g : group_of) {
    ++group_size[g];
  }
  std::vector<std::size_t> group_start(groups.size(), 0);
  for (std::size_t k = 0, next = 0; k < groups.size(); ++k) {
    group_start[groups[k]] = next;
    next += group_size[groups[k]];
  }
  std::vector<Slot> slots(entry_of.size());
  std::vector<Slot> scratch_slots;
  std::vector<unsigned> tail_of(entry_of.size(), 0);
  {
    std::vector<std::size_t> fill = group_start;
    for (std::uint32_t p = 0; p < entry_of.size(); ++p) {
      slots[fill[group_of[p]]++] = Slot{0, p};
    }
  }

  // Every alias holds a tail mark, so only shown names holding one can collide.
  TakenTails taken;
  for (const std::uint32_t i : with_tail_mark_) {
    taken.TakeName(CodePageUpperText(shown(i)));
  }

  for (const std::uint32_t g : groups) {
    const auto first = slots.begin() + static_cast<std::ptrdiff_t>(group_start[g]);
    const auto end = first + static_cast<std::ptrdiff_t>(group_size[g]);
    // The names of a basis often share a long start: order them by the 8
    // bytes after it, and by the whole name only where those are equal.
    const std::string_view leader = host(entry_of[first->pending]);
    std::size_t shared = leader.size();
    for (auto slot = first + 1; slot != end && shared > 0; ++slot) {
      shared = std::min(shared, CommonStart(leader, host(entry_of[slot->pending])));
    }
    for (auto slot = first; slot != end; ++slot) {
      slot->order_key = BigEndianWord(host(entry_of[slot->pending]), shared);
    }
    SortByOrderKey(first, end, scratch_slots);
    // Equal order keys: those names go on alike past their 8 bytes.
    for (auto run = first; run != end;) {
      auto run_end = run + 1;
      while (run_end != end && run_end->order_key == run->order_key) {
        ++run_end;
      }
      if (run_end - run > 1) {
        std::sort(run, run_end, [this, &entry_of](const Slot& a, const Slot& b) {
          return host(entry_of[a.pending]) < host(entry_of[b.pending]);
        });
      }
      run = run_end;
    }

    // The cut of the base, and so the set of tails to look in, changes only
    // with the number of digits.
    const Basis& basis = basis_of[first->pending];
    const std::string_view extension(basis.extension.data(), basis.extension_length);
    unsigned tail = 1;
    unsigned digit_count = 0;
    unsigned next_digit_at = 1;
    std::vector<bool>* tails = nullptr;
    for (auto slot = first; slot != end && tail <= kLargestTail; ++slot) {
      for (; tail <= kLargestTail; ++tail) {
        if (tail == next_digit_at) {
          ++digit_count;
          next_digit_at *= 10;
          tails = &taken.For(AliasStart(basis, digit_count), extension);
        }
        if (TakenTails::Take(*tails, tail)) {
          tail_of[slot->pending] = tail++;
          break;
        }
      }
    }
  }

  // Written in the order of the names, a name left without a tail unshown.
  for (std::size_t p = 0; p < entry_of.size(); ++p) {
    if (tail_of[p] != 0) {
      const Basis& basis = basis_of[p];
      Entry& entry = entries_[entry_of[p]];
      entry.shown_length = static_cast<std::uint8_t>(
          WriteAlias(AliasStart(basis, DigitCount(tail_of[p])), tail_of[p],
                     {basis.extension.data(), basis.extension_length}, entry.shown));
    }
  }
}

std::vector<DirectoryName> NameDirectory(const std::vector<std::string>& host_names) {
  DirectoryNames names;
  for (const std::string& host_name : host_names) {
    names.Add(host_name);
  }
  names.AssignAliases();
  std::vector<DirectoryName> named(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    named[i].host = std::string(names.host(i));
    if (!Utf8ToCodePage(named[i].host, named[i].code_page, kSubstitute)) {
      named[i].code_page.clear();
    }
    named[i].shown = std::string(names.shown(i));
    named[i].aliased = names.aliased(i);
  }
  return named;
}
