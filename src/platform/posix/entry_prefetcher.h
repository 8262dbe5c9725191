// Examines the entries of one search ahead of the program on a few threads:
// the pool of threads, their start and the owner's wait for an entry.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/os2types.h"
#include "platform/posix/entries_posix.h"

/// Examines the entries of one search ahead of the program on a few threads
/// of its own. Positions are examined below the limit the owner publishes,
/// each by whichever thread claims it first, and taken one after the other
/// from 0 on, so the records are the same whatever order the answers arrive
/// in. The threads end with the object; in a forked child, which has none of
/// them, every entry is examined in the child's own thread, and an object
/// made there starts none. The threads never
/// allocate, so that none of them gets an allocator arena of its own.
class EntryPrefetcher {
 public:
  /// How far the published limit may run ahead of the next position taken.
  static constexpr std::size_t kWindow = 256;
  /// The most threads an object starts.
  static constexpr unsigned kMostThreads = 4;
  /// The host name of the entry at a position; called from the threads, only
  /// for positions below the published limit. A position whose name is null
  /// is not examined: it is taken as an entry that no longer exists.
  using NameAt = std::function<const char*(std::size_t position)>;

  /// Starts `threads` threads (at least one, at most kMostThreads) that wait
  /// for a limit, none in a forked child; where the host cannot start a
  /// thread, the owner examines what no thread has.
  EntryPrefetcher(int directory_fd, NameAt name_at, unsigned threads);
  /// Stops the threads and waits for them.
  ~EntryPrefetcher();
  EntryPrefetcher(const EntryPrefetcher&) = delete;
  EntryPrefetcher& operator=(const EntryPrefetcher&) = delete;

  /// Lets the threads examine every position below `limit`, at most kWindow
  /// past the next position to take; a lower limit changes nothing.
  void Publish(std::size_t limit);
  /// Fills the record of the next position to take, as DescribeHostEntry
  /// does, waiting for the thread that examines it (looking again for up to
  /// 50 µs where the process has more than one core, then asleep) or
  /// examining it here when no thread has claimed it. False when the entry no longer
  /// exists.
  bool Take(FILEFINDBUF& record);
  /// As Take, the status itself: the entry's as ExamineHostEntry gives it.
  bool TakeStatus(HostEntryStatus& status);

  /// The threads a search should start on this machine: one fewer than the
  /// cores the process may run on, at most kMostThreads, and none on a
  /// single core, where the
  /// program's thread examines every entry itself.
  static unsigned ThreadsForMachine();

 private:
  struct Slot {
    /// The position examined last into this slot, plus one; 0 when none.
    std::atomic<std::size_t> ready{0};
    bool exists = false;
    HostEntryStatus status;
  };
  void Examine();
  /// Examines the entry at a position on the calling thread.
  bool ExamineHere(std::size_t position, HostEntryStatus& status) const;
  void StartOthers(unsigned threads);
  void WaitUntilFilled(const Slot& slot, std::size_t position);
  bool InOwnProcess() const;
  static void* RunFirst(void* prefetcher);
  static void* RunOther(void* prefetcher);

  /// What the threads share, kept apart so that a forked child can leave it
  /// untouched.
  struct Pool {
    std::array<Slot, kWindow> slots;
    /// The next position no thread has claimed, and the published limit.
    std::atomic<std::size_t> next_claim{0};
    std::atomic<std::size_t> limit{0};
    /// The threads waiting for a higher limit, counted under the lock (and
    /// read without it), and the end, set under it.
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<unsigned> sleeping{0};
    std::atomic<bool> stopping{false};
    /// Set while the owner sleeps until a slot is filled.
    std::atomic<bool> owner_waiting{false};
    std::condition_variable filled;
    /// The first thread starts the others; every thread takes no signal.
    /// `first_started` is the owner's; `others_started` counts the others
    /// the first started of the `wanted`, and is read once the first ended.
    pthread_attr_t attributes{};
    bool attributes_made = false;
    std::array<pthread_t, kMostThreads> threads{};
    unsigned wanted = 0;
    bool first_started = false;
    unsigned others_started = 0;
  };

  int directory_fd_;
  NameAt name_at_;
  std::unique_ptr<Pool> pool_;
  /// Only the owner's thread, which publishes and takes, reads and writes it.
  std::size_t next_take_ = 0;
  unsigned fork_generation_;
};
