#include "platform/entries_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Packed stamps hold 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;
constexpr USHORT kFirstDate = (1 << 5) | 1;
constexpr USHORT kLastDate = ((kLastYear - kFirstYear) << 9) | (12 << 5) | 31;
constexpr USHORT kLastTime = (23 << 11) | (59 << 5) | (58 / 2);
constexpr std::uint64_t kSizeLimit = std::numeric_limits<ULONG>::max();
constexpr std::uint64_t kBlockSize = 512;
/// Only what a record needs of an entry's status.
constexpr unsigned kStatusFields =
    STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_SIZE | STATX_BLOCKS;
/// How often the owner looks again at a slot a thread is filling before it
/// sleeps until the slot is filled: about the time one status takes.
constexpr int kLooksBeforeSleeping = 200;

ULONG SaturatedSize(std::uint64_t size) {
  return static_cast<ULONG>(size > kSizeLimit ? kSizeLimit : size);
}

std::uint64_t NonNegative(std::int64_t value) {
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// False where the host has no statx (older kernels, some containers' filters).
std::atomic<bool> statx_usable{true};

// The status of an entry (`flags` as for statx); false with errno set.
bool ReadStatus(int directory_fd, const char* host_name, int flags, HostEntryStatus& status) {
  if (statx_usable.load(std::memory_order_relaxed)) {
    struct statx found {};
    if (::statx(directory_fd, host_name, flags, kStatusFields, &found) == 0) {
      status = {found.stx_mode, found.stx_mtime.tv_sec, found.stx_size, found.stx_blocks, false};
      return true;
    }
    if (errno != ENOSYS && errno != EPERM) {
      return false;
    }
    statx_usable.store(false, std::memory_order_relaxed);
  }
  struct stat found {};
  if (::fstatat(directory_fd, host_name, &found, flags) != 0) {
    return false;
  }
  status = {found.st_mode, found.st_mtim.tv_sec, NonNegative(found.st_size),
            NonNegative(found.st_blocks), false};
  return true;
}

// Counts the forks in the children, so that an object can tell whether its
// threads are in this process.
std::atomic<unsigned> fork_generation{0};

unsigned CurrentForkGeneration() {
  static const bool registered = [] {
    ::pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1); });
    return true;
  }();
  static_cast<void>(registered);
  return fork_generation.load();
}

}  // namespace

void PackHostTime(std::time_t host_time, USHORT& date, USHORT& time) {
  struct tm local {};
  if (::localtime_r(&host_time, &local) == nullptr || local.tm_year + 1900 < kFirstYear) {
    date = kFirstDate;
    time = 0;
    return;
  }
  const int year = local.tm_year + 1900;
  if (year > kLastYear) {
    date = kLastDate;
    time = kLastTime;
    return;
  }
  date =
      static_cast<USHORT>(((year - kFirstYear) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // A leap second (60) still fits the five bits of two-second units.
  time = static_cast<USHORT>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

bool ExamineHostEntry(int directory_fd, const char* host_name, HostEntryStatus& status) {
  if (ReadStatus(directory_fd, host_name, 0, status)) {
    return true;
  }
  // A link whose target is missing or cannot be reached is listed as itself.
  if (!ReadStatus(directory_fd, host_name, AT_SYMLINK_NOFOLLOW, status) || !S_ISLNK(status.mode)) {
    return false;
  }
  status.broken_link = true;
  return true;
}

bool DescribeHostEntry(int directory_fd, const char* host_name, FILEFINDBUF& record) {
  HostEntryStatus status;
  if (!ExamineHostEntry(directory_fd, host_name, status)) {
    return false;
  }
  FillHostEntryRecord(status, host_name, record);
  return true;
}

void FillHostEntryRecord(const HostEntryStatus& status, const char* host_name,
                         FILEFINDBUF& record) {
  const bool broken_link = status.broken_link;

  USHORT attributes = 0;
  const bool is_directory = !broken_link && S_ISDIR(status.mode);
  if (is_directory) {
    attributes |= FILE_DIRECTORY;
  } else {
    attributes |= FILE_ARCHIVED;
  }
  if (host_name[0] == '.' && std::strcmp(host_name, ".") != 0 &&
      std::strcmp(host_name, "..") != 0) {
    attributes |= FILE_HIDDEN;
  }
  if (!broken_link && (S_ISFIFO(status.mode) || S_ISSOCK(status.mode) || S_ISCHR(status.mode) ||
                       S_ISBLK(status.mode))) {
    attributes |= FILE_SYSTEM;
  }
  if ((status.mode & S_IWUSR) == 0) {
    attributes |= FILE_READONLY;
  }
  record.attrFile = attributes;

  PackHostTime(static_cast<std::time_t>(status.modified), record.fdateLastWrite,
               record.ftimeLastWrite);
  if (is_directory || broken_link) {
    record.cbFile = 0;
    record.cbFileAlloc = 0;
  } else {
    record.cbFile = SaturatedSize(status.size);
    const std::uint64_t blocks = status.blocks;
    record.cbFileAlloc =
        SaturatedSize(blocks > kSizeLimit / kBlockSize ? kSizeLimit : blocks * kBlockSize);
  }
}

EntryPrefetcher::EntryPrefetcher(int directory_fd, NameAt name_at, unsigned threads)
    : directory_fd_(directory_fd),
      name_at_(std::move(name_at)),
      pool_(std::make_unique<Pool>()),
      fork_generation_(CurrentForkGeneration()) {
  threads = std::clamp(threads, 1u, kMostThreads);
  // Signals are the program's: they reach its own thread, never these.
  sigset_t all;
  ::sigfillset(&all);
  Pool& pool = *pool_;
  pool.attributes_made = ::pthread_attr_init(&pool.attributes) == 0;
  if (!pool.attributes_made || ::pthread_attr_setsigmask_np(&pool.attributes, &all) != 0) {
    return;
  }
  // Starting a thread takes long: the first starts the others, and the
  // owner can go on meanwhile.
  // Counted before it runs: the first counts the others as it starts them.
  pool.wanted = threads;
  pool.started = 1;
  if (::pthread_create(&pool.threads[0], &pool.attributes, RunFirst, this) != 0) {
    pool.started = 0;
  }
}

void* EntryPrefetcher::RunFirst(void* prefetcher) {
  auto* self = static_cast<EntryPrefetcher*>(prefetcher);
  self->StartOthers(self->pool_->wanted);
  self->Examine();
  return nullptr;
}

void* EntryPrefetcher::RunOther(void* prefetcher) {
  static_cast<EntryPrefetcher*>(prefetcher)->Examine();
  return nullptr;
}

void EntryPrefetcher::StartOthers(unsigned threads) {
  Pool& pool = *pool_;
  for (unsigned k = 1; k < threads; ++k) {
    // The owner reads `started` under the lock once it is stopping.
    const std::lock_guard lock(pool.mutex);
    if (pool.stopping) {
      break;
    }
    if (::pthread_create(&pool.threads[k], &pool.attributes, RunOther, this) != 0) {
      break;
    }
    ++pool.started;
  }
}

EntryPrefetcher::~EntryPrefetcher() {
  if (!InOwnProcess()) {
    // The threads were the parent's: nothing here to stop or wait for, and
    // the lock and its waiters are as the fork left them. Left alone.
    static_cast<void>(pool_.release());
    return;
  }
  Pool& pool = *pool_;
  bool first_started = false;
  {
    const std::lock_guard lock(pool.mutex);
    pool.stopping = true;
    first_started = pool.started > 0;
  }
  pool.wake.notify_all();
  if (first_started) {
    // Once the first has ended, no thread is added.
    ::pthread_join(pool.threads[0], nullptr);
    for (unsigned k = 1; k < pool.started; ++k) {
      ::pthread_join(pool.threads[k], nullptr);
    }
  }
  if (pool.attributes_made) {
    ::pthread_attr_destroy(&pool.attributes);
  }
}

unsigned EntryPrefetcher::ThreadsForMachine() {
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (cores <= 1) {
    return 0;
  }
  return static_cast<unsigned>(std::min<long>(cores - 1, kMostThreads));
}

bool EntryPrefetcher::InOwnProcess() const {
  return fork_generation_ == CurrentForkGeneration();
}

void EntryPrefetcher::Publish(std::size_t limit) {
  if (!InOwnProcess()) {
    return;
  }
  limit = std::min(limit, next_take_ + kWindow);
  if (limit <= pool_->limit.load(std::memory_order_relaxed)) {
    return;
  }
  pool_->limit.store(limit, std::memory_order_release);
  const std::lock_guard lock(pool_->mutex);
  if (pool_->sleeping > 0) {
    pool_->wake.notify_all();
  }
}

bool EntryPrefetcher::Take(FILEFINDBUF& record) {
  const std::size_t position = next_take_++;
  record = FILEFINDBUF{};
  if (!InOwnProcess()) {
    return DescribeHostEntry(directory_fd_, name_at_(position), record);
  }
  // The stamp is packed here: local time is converted under a lock of the
  // C library that the threads would only queue for.
  Slot& slot = pool_->slots[position % kWindow];
  if (slot.ready.load(std::memory_order_acquire) != position + 1) {
    std::size_t unclaimed = position;
    if (pool_->next_claim.compare_exchange_strong(unclaimed, position + 1)) {
      // No thread has come this far yet: quicker to look here.
      return DescribeHostEntry(directory_fd_, name_at_(position), record);
    }
    WaitUntilFilled(slot, position);
  }
  if (!slot.exists) {
    return false;
  }
  FillHostEntryRecord(slot.status, name_at_(position), record);
  return true;
}

void EntryPrefetcher::WaitUntilFilled(const Slot& slot, std::size_t position) {
  for (int look = 0; look < kLooksBeforeSleeping; ++look) {
    if (slot.ready.load(std::memory_order_acquire) == position + 1) {
      return;
    }
  }
  Pool& pool = *pool_;
  std::unique_lock lock(pool.mutex);
  // The thread filling the slot stores it, then reads this flag; the owner
  // sets the flag, then reads the slot: one of the two sees the other.
  pool.owner_waiting.store(true);
  pool.filled.wait(lock, [&slot, position] { return slot.ready.load() == position + 1; });
  pool.owner_waiting.store(false, std::memory_order_relaxed);
}

void EntryPrefetcher::Examine() {
  for (;;) {
    std::size_t position = pool_->next_claim.load();
    if (position < pool_->limit.load(std::memory_order_acquire)) {
      if (pool_->next_claim.compare_exchange_weak(position, position + 1)) {
        Slot& slot = pool_->slots[position % kWindow];
        slot.exists = ExamineHostEntry(directory_fd_, name_at_(position), slot.status);
        slot.ready.store(position + 1);
        if (pool_->owner_waiting.load()) {
          const std::lock_guard lock(pool_->mutex);
          pool_->filled.notify_one();
        }
      }
      continue;
    }
    std::unique_lock lock(pool_->mutex);
    ++pool_->sleeping;
    pool_->wake.wait(lock, [this] {
      return pool_->stopping ||
             pool_->next_claim.load() < pool_->limit.load(std::memory_order_acquire);
    });
    --pool_->sleeping;
    if (pool_->stopping) {
      return;
    }
  }
}
