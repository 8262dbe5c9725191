// The aliases given on demand: for a large directory, which names need an
// alias and their bases are settled at once, but the tails only when a name's
// group is asked for.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/names/alias_rules.h"
#include "platform/names/short_names.h"
#include "platform/names/text_words.h"

namespace {

/// The fewest names waiting for aliases that are given their tails only when
/// asked; fewer get them at once.
constexpr std::size_t kLeastPendingAliases = 2048;

}  // namespace

void DirectoryNames::PrepareAliases() {
  SeparateCaseTwins();
  std::size_t waiting = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    waiting += WaitsForAlias(i) ? 1 : 0;
  }
  if (waiting < kLeastPendingAliases) {
    AssignAllTails();
    return;
  }
  pending_taken_ = GatherTakenTails();
  // No tail can pass this many digits (each tail below it was taken by a
  // shown name or another alias of its start), so the aliases of names whose
  // bases agree in extension and in their first kShortBaseLength - 1 -
  // `digits` characters never meet those of any other names: such a group
  // gets its tails alone, as it would among all.
  const unsigned digits =
      std::min(kLongestTailDigits, DigitCount(static_cast<unsigned>(std::min<std::size_t>(
                                       4 * (waiting + pending_taken_.size()) + 10, 99'999'999))));
  pending_start_length_ = kShortBaseLength - 1 - digits;
  // Until its alias is written there, a pending name keeps its basis in the
  // place of its shown name: the base, then the extension, zero-padded.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (WaitsForAlias(i)) {
      const Basis basis = BasisOf(host(i), entries_[i].ascii, scratch_);
      Entry& entry = entries_[i];
      entry.shown.fill('\0');
      std::copy_n(basis.base.begin(), basis.base_length, entry.shown.begin());
      std::copy_n(basis.extension.begin(), basis.extension_length,
                  entry.shown.begin() + kShortBaseLength);
      entry.pending = true;
    }
  }
  pending_count_ = waiting;
}

DirectoryNames::WaitingName DirectoryNames::PendingName(std::size_t i) const {
  return {PendingExtensionWord(i), static_cast<std::uint32_t>(i), PendingBaseWord(i),
          BigEndianWord(host(i), 0)};
}

// The base and the extension are zero-padded: their words are those of their
// texts.
std::uint64_t DirectoryNames::PendingBaseWord(std::size_t i) const {
  return BigEndianWord({entries_[i].shown.data(), kShortBaseLength}, 0);
}

std::uint32_t DirectoryNames::PendingExtensionWord(std::size_t i) const {
  return ExtensionWord({entries_[i].shown.data() + kShortBaseLength, kShortExtensionLength});
}

std::uint64_t DirectoryNames::GroupOf(std::uint32_t extension, std::uint64_t base) const {
  // The extension's 3 bytes (ExtensionWord keeps them above a zero byte)
  // above the start's, at most 5 of them here: a directory with names enough
  // to wait has tails of 4 digits or more.
  return (std::uint64_t{extension >> 8} << 40) | (WordStart(base, pending_start_length_) >> 24);
}

std::uint64_t DirectoryNames::PendingStart(std::size_t i) const {
  return WordStart(PendingBaseWord(i), pending_start_length_);
}

void DirectoryNames::AssignAliasesAlong(const std::vector<std::size_t>& names) {
  std::vector<std::uint64_t> groups;
  for (const std::size_t i : names) {
    if (entries_[i].pending) {
      groups.push_back(GroupOf(PendingExtensionWord(i), PendingBaseWord(i)));
    }
  }
  if (groups.empty()) {
    return;
  }
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  std::vector<WaitingName> members;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    if (entries_[k].pending &&
        std::binary_search(groups.begin(), groups.end(),
                           GroupOf(PendingExtensionWord(k), PendingBaseWord(k)))) {
      members.push_back(PendingName(k));
    }
  }
  for (const WaitingName& name : members) {
    entries_[name.entry].pending = false;
  }
  // Each group apart, as its tails are: groups never share a basis, and
  // sorted by basis the members of one group come together.
  std::sort(members.begin(), members.end(), AliasNameBefore);
  for (auto first = members.begin(); first != members.end();) {
    const std::uint64_t group = GroupOf(first->extension, first->base);
    const auto end = std::find_if(first, members.end(), [this, group](const WaitingName& name) {
      return GroupOf(name.extension, name.base) != group;
    });
    AssignTails(first, end, pending_taken_);
    first = end;
  }
  pending_count_ -= members.size();
  if (pending_count_ == 0) {
    pending_taken_ = {};
  }
}
