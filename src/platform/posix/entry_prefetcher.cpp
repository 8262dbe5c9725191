#include "platform/posix/entry_prefetcher.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

/// How long the owner looks again and again at a slot a thread is filling
/// before it sleeps until the slot is filled: a few statuses' time, far less
/// than a sleep and its wake take.
constexpr std::chrono::microseconds kLookBeforeSleeping_us{50};
/// The looks between two readings of the clock.
constexpr int kLooksBetweenClocks = 64;

// The cores this process may run on; 1 where that cannot be told.
unsigned CoresForProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// True where the owner may look for a slot again and again: never on one
// core, where the thread it waits for could not run meanwhile.
bool OwnerMayLookAgain() {
  static const bool may = CoresForProcess() > 1;
  return may;
}

// Lets the other thread of the core go on while this one looks again.
inline void PauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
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

EntryPrefetcher::EntryPrefetcher(int directory_fd, NameAt name_at, unsigned threads)
    : directory_fd_(directory_fd),
      name_at_(std::move(name_at)),
      pool_(std::make_unique<Pool>()),
      fork_generation_(CurrentForkGeneration()) {
  threads = std::clamp(threads, 1u, kMostThreads);
  if (fork_generation_ != 0) {
    // A process forked from a threaded one is sure only of the calls a
    // signal handler may make, and starting a thread is none of them.
    return;
  }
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
  pool.wanted = threads;
  pool.first_started = ::pthread_create(&pool.threads[0], &pool.attributes, RunFirst, this) == 0;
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
  // No lock is held meanwhile: the owner, which publishes under none, reads
  // `others_started` only once this thread has ended.
  for (unsigned k = 1; k < threads; ++k) {
    if (pool.stopping.load() ||
        ::pthread_create(&pool.threads[k], &pool.attributes, RunOther, this) != 0) {
      break;
    }
    ++pool.others_started;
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
  {
    // Under the lock, so that no thread misses it between its look at the
    // limit and its sleep.
    const std::lock_guard lock(pool.mutex);
    pool.stopping.store(true);
  }
  pool.wake.notify_all();
  if (pool.first_started) {
    // Once the first has ended, no thread is added.
    ::pthread_join(pool.threads[0], nullptr);
    for (unsigned k = 1; k <= pool.others_started; ++k) {
      ::pthread_join(pool.threads[k], nullptr);
    }
  }
  if (pool.attributes_made) {
    ::pthread_attr_destroy(&pool.attributes);
  }
}

unsigned EntryPrefetcher::ThreadsForMachine() {
  const unsigned cores = CoresForProcess();
  if (cores <= 1) {
    return 0;
  }
  return std::min(cores - 1, kMostThreads);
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
  // The limit is stored, then the sleepers counted; a thread counts itself,
  // then reads the limit: one of the two sees the other. Only where a thread
  // sleeps is the lock taken.
  pool_->limit.store(limit);
  if (pool_->sleeping.load() > 0) {
    const std::lock_guard lock(pool_->mutex);
    pool_->wake.notify_all();
  }
}

bool EntryPrefetcher::Take(FILEFINDBUF& record) {
  const std::size_t position = next_take_;
  record = FILEFINDBUF{};
  HostEntryStatus status;
  if (!TakeStatus(status)) {
    return false;
  }
  // The stamp is packed here: local time is converted under a lock of the
  // C library that the threads would only queue for.
  FillHostEntryRecord(status, name_at_(position), record);
  return true;
}

bool EntryPrefetcher::TakeStatus(HostEntryStatus& status) {
  const std::size_t position = next_take_++;
  if (!InOwnProcess()) {
    return ExamineHere(position, status);
  }
  Slot& slot = pool_->slots[position % kWindow];
  if (slot.ready.load(std::memory_order_acquire) != position + 1) {
    std::size_t unclaimed = position;
    if (pool_->next_claim.compare_exchange_strong(unclaimed, position + 1)) {
      // No thread has come this far yet: quicker to look here.
      return ExamineHere(position, status);
    }
    WaitUntilFilled(slot, position);
  }
  if (!slot.exists) {
    return false;
  }
  status = slot.status;
  return true;
}

bool EntryPrefetcher::ExamineHere(std::size_t position, HostEntryStatus& status) const {
  const char* name = name_at_(position);
  return name != nullptr && ExamineHostEntry(directory_fd_, name, status);
}

void EntryPrefetcher::WaitUntilFilled(const Slot& slot, std::size_t position) {
  if (OwnerMayLookAgain()) {
    const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping_us;
    for (;;) {
      for (int look = 0; look < kLooksBetweenClocks; ++look) {
        if (slot.ready.load(std::memory_order_acquire) == position + 1) {
          return;
        }
        PauseBriefly();
      }
      if (std::chrono::steady_clock::now() >= until) {
        break;
      }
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
        slot.exists = ExamineHere(position, slot.status);
        slot.ready.store(position + 1);
        if (pool_->owner_waiting.load()) {
          const std::lock_guard lock(pool_->mutex);
          pool_->filled.notify_one();
        }
      }
      continue;
    }
    std::unique_lock lock(pool_->mutex);
    pool_->sleeping.fetch_add(1);
    pool_->wake.wait(lock, [this] {
      return pool_->stopping.load() || pool_->next_claim.load() < pool_->limit.load();
    });
    pool_->sleeping.fetch_sub(1);
    if (pool_->stopping.load()) {
      return;
    }
  }
}
