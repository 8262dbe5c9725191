// How host names appear to the program: names that are valid short names as
// they are, every other one as an upper-case alias with a numeric tail that is
// unique in its directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/names/text_words.h"
#include "platform/os2types.h"

/// The longest short name: 8 characters, a dot and 3 characters.
inline constexpr std::size_t kShortNameLength = 12;
inline constexpr std::size_t kShortBaseLength = 8;
inline constexpr std::size_t kShortExtensionLength = 3;

/// True when a code-page byte may stand in a short name: not a control
/// character, space, dot or one of " * + , / : ; < = > ? [ \ ] |.
bool IsShortNameCharacter(BYTE byte);

/// True when code-page text is a valid short name: 1 to 8 short-name
/// characters, optionally a dot and 1 to 3 more.
bool IsValidShortName(std::string_view name);

/// What the host's listing tells of an entry's kind, before it is examined.
enum class HostEntryKind : std::uint8_t {
  /// A link or a name the listing gives no kind for: only its status tells.
  kUnknown,
  kDirectory,
  kOther,
};

/// The entry names of one directory ('.' and '..' not among them), kept in
/// blocks of memory in the order they were added, each with the name the
/// program sees (its shown name):
/// - a host name that is a valid short name in the code page is shown as it
///   is, unless it equals another such name ignoring case ("case twins"):
///   then only the first of them in byte order of the host names is;
/// - every other name is shown as an alias, its basis with the lowest tail
///   '~1', '~2', ... that no other shown name takes, ignoring case.
/// The names of one basis take their tails in byte order of their host
/// names, and the bases take their turns in their own byte order, so the same
/// names always give the same aliases whatever order they are added in.
class DirectoryNames {
 public:
  /// The alias making's own record of a name waiting for its alias. The
  /// texts are kept as numbers that order as the texts do (BigEndianWord).
  struct WaitingName {
    /// The extension of its basis.
    std::uint32_t extension;
    /// Its index among the entries.
    std::uint32_t entry;
    /// The base of its basis.
    std::uint64_t base;
    /// 8 bytes of its host name: at first its first 8; among names that
    /// agree in those, the 8 after all that they share.
    std::uint64_t order;
  };
  /// A name shown as it is that has the form of an alias, START~N or
  /// START~N.EXT in upper case (N without leading zeros): no alias may take
  /// its tail.
  struct TakenTail {
    std::uint32_t extension;
    std::uint64_t start;
    std::uint32_t tail;
    auto operator<=>(const TakenTail&) const = default;
  };

  /// Adds a host name with the kind the listing gives it; false when it is not
  /// a valid short name. (Whether a valid one is shown as it is, or is one of
  /// several equal but for case, AssignAliases decides.)
  bool Add(std::string_view host_name, HostEntryKind kind = HostEntryKind::kUnknown);
  /// Gives every name added so far that needs one its alias: the names that
  /// are no valid short names, and the case twins that are not first in byte
  /// order of the host names. Called once, after the last name.
  void AssignAliases();
  /// Instead of AssignAliases, for a large directory: settles which names
  /// need aliases and their bases, but gives the tails only when asked
  /// (AssignAliasesAlong); every alias is then the one
  /// AssignAliases would give. A name waiting for its tail is pending and
  /// shows nothing yet. Small directories get all their aliases at once.
  void PrepareAliases();
  /// True while a name waits for its tail.
  bool pending(std::size_t i) const { return entries_[i].pending; }
  /// For a pending name: the first bytes that every alias it may get starts
  /// with, as BigEndianWord gives them (zero past them).
  std::uint64_t PendingStart(std::size_t i) const;
  /// Gives the pending names among `names` their aliases, with every other
  /// pending name whose aliases could meet theirs; names not pending stay.
  void AssignAliasesAlong(const std::vector<std::size_t>& names);

  /// Makes room for `count` names in all, so that adding them moves nothing;
  /// room that is never used takes no memory the system has to give.
  void Reserve(std::size_t count) { entries_.reserve(count); }
  std::size_t size() const { return entries_.size(); }
  /// The host name, zero-terminated in the block.
  const char* host_c_str(std::size_t i) const {
    return blocks_[entries_[i].offset >> 16].get() + (entries_[i].offset & 0xFFFF);
  }
  std::string_view host(std::size_t i) const { return {host_c_str(i), entries_[i].length}; }
  /// The shown name; empty for a name whose alias is not assigned yet, or for
  /// which no unique alias could be made.
  std::string_view shown(std::size_t i) const {
    return {entries_[i].shown.data(), entries_[i].shown_length};
  }
  /// True when the shown name is (or, before AssignAliases, will be) an alias.
  bool aliased(std::size_t i) const { return entries_[i].aliased; }
  /// The kind the listing gave the entry.
  HostEntryKind kind(std::size_t i) const { return entries_[i].kind; }
  /// The index of a host name, or size() when it is not here.
  std::size_t Find(std::string_view host_name) const;
  /// The one entry that a code-page name without wildcards names, after
  /// AssignAliases: the entry whose host name it is exactly, else the entry
  /// shown as it is that equals it ignoring case, else the entry whose alias
  /// it is ignoring case, else the first in byte order of the aliased entries
  /// whose host name equals it ignoring case. Equal is as a pattern matches
  /// ('NAME.' names 'NAME'). size() when none.
  std::size_t Resolve(std::string_view name) const;

 private:
  struct Entry {
    /// Where the host name is: the block in the upper 16 bits, the place in
    /// it in the lower.
    std::uint32_t offset;
    std::uint32_t length;
    std::array<char, kShortNameLength> shown;
    std::uint8_t shown_length;
    bool aliased : 1;
    bool ascii : 1;
    /// Waiting for its tail, its basis kept in `shown` meanwhile.
    bool pending : 1;
    HostEntryKind kind;
  };
  /// The tails that shown names take, in order.
  std::vector<TakenTail> GatherTakenTails() const;
  /// True for a name that needs an alias, has none yet and is not pending
  /// (a pending name gets its alias on demand).
  bool WaitsForAlias(std::size_t i) const;
  /// The record of a pending name, made from the basis it keeps in its shown
  /// name; and that base's and that extension's numbers alone.
  WaitingName PendingName(std::size_t i) const;
  std::uint64_t PendingBaseWord(std::size_t i) const;
  std::uint32_t PendingExtensionWord(std::size_t i) const;
  /// The group of pending names whose aliases may meet, as one number: the
  /// extension and the start of a basis.
  std::uint64_t GroupOf(std::uint32_t extension, std::uint64_t base) const;
  /// Gives every name that needs an alias and has none its alias, once the
  /// case twins are known.
  void AssignAllTails();
  /// Gives the names of [first, end), sorted by basis, their tails in turn,
  /// from fresh tail spaces, avoiding the tails `taken`.
  void AssignTails(std::vector<WaitingName>::iterator first, std::vector<WaitingName>::iterator end,
                   const std::vector<TakenTail>& taken);
  /// Finds the case twins among the names shown as they are: of each set of
  /// names equal ignoring case, the first in byte order of the host names
  /// stays shown as it is, and the others are marked as needing an alias.
  void SeparateCaseTwins();
  /// Copies a host name, zero-terminated, into the blocks; gives its offset.
  std::uint32_t Store(std::string_view host_name);

  /// The host names, in blocks of 64 KB that are filled in turn and never
  /// moved (a longer name has a block of its own).
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t last_block_used_ = 0;
  std::size_t last_block_size_ = 0;
  std::vector<Entry> entries_;
  std::size_t aliased_count_ = 0;
  /// Names shown as they are that hold a '~', the only ones an alias can meet.
  std::vector<std::uint32_t> with_tail_mark_;
  std::string scratch_;
  /// After PrepareAliases: the tails shown names take, the length of the
  /// starts that keep groups of aliases apart, and the names still pending.
  std::vector<TakenTail> pending_taken_;
  std::size_t pending_start_length_ = 0;
  std::size_t pending_count_ = 0;
};
