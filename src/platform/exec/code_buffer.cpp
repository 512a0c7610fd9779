/*
 * Maps anonymous read-write memory for generated code, switches it to read-and-execute on Seal,
 * and records each sealed range in a process-wide registry keyed by start address so any address
 * can be traced to the range containing it. A spin lock guards the registry, and a thread-local
 * flag marks when the current thread holds it, so the signal-path query can give up instead of
 * deadlocking. Release removes a registered range before unmapping it. Moves hand the mapping over
 * and leave the source empty.
 */
#include "platform/code_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "code_registry.h"

namespace plat {
namespace detail {
namespace {

class SpinLock {
 public:
  void lock() {
    // test_and_set acquires the lock; while it is held, the inner loop only reads the flag, so
    // waiters do not keep writing it, and it pauses between reads.
    while (m_flag.test_and_set(std::memory_order_acquire)) {
      while (m_flag.test(std::memory_order_relaxed)) __builtin_ia32_pause();
    }
  }
  void unlock() { m_flag.clear(std::memory_order_release); }

 private:
  std::atomic_flag m_flag;
};

struct Registry {
  SpinLock lock;
  std::map<std::uintptr_t, LiveCode> byStart;
};

// Never destroyed: code may still run on other threads while the process exits.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// True only inside a Locked scope on this thread, so a signal handler running on the lock holder's
// own thread can tell it would spin forever.
thread_local bool t_holdsRegistry = false;

class Locked {
 public:
  explicit Locked(Registry& r) : m_r(r) {
    m_r.lock.lock();
    t_holdsRegistry = true;
  }
  ~Locked() {
    t_holdsRegistry = false;
    m_r.lock.unlock();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Registry& m_r;
};

// The only candidate is the last range starting at or below address. With ranges [0x1000,0x3000)
// and [0x5000,...): 0x2000 steps back to 0x1000 and is found; 0x4000 also steps back to 0x1000 but
// fails address < end.
const LiveCode* Find(const Registry& r, std::uintptr_t address) {
  auto it = r.byStart.upper_bound(address);
  if (it == r.byStart.begin()) return nullptr;
  --it;
  return address < it->second.end ? &it->second : nullptr;
}

}  // namespace

void RegisterCode(std::uintptr_t start, std::uintptr_t end) {
  Registry& r = TheRegistry();
  Locked hold(r);
  // Re-registering a start replaces its entry and clears its refused flag.
  r.byStart[start] = LiveCode{start, end, false};
}

void UnregisterCode(std::uintptr_t start) {
  Registry& r = TheRegistry();
  Locked hold(r);
  r.byStart.erase(start);
}

bool LookupCode(std::uintptr_t address, LiveCode* code) {
  Registry& r = TheRegistry();
  Locked hold(r);
  const LiveCode* found = Find(r, address);
  if (found && code) *code = *found;
  return found != nullptr;
}

bool IsLiveCodeFromSignal(std::uintptr_t address) {
  // Reports "not live" rather than waiting on a lock this thread already holds.
  if (t_holdsRegistry) return false;
  Registry& r = TheRegistry();
  Locked hold(r);
  return Find(r, address) != nullptr;
}

// Returns true only on the first refusal of an exact start; unknown or already refused starts give
// false until AcceptAllCode clears every flag.
bool RefuseCode(std::uintptr_t start) {
  Registry& r = TheRegistry();
  Locked hold(r);
  auto it = r.byStart.find(start);
  if (it == r.byStart.end() || it->second.refused) return false;
  it->second.refused = true;
  return true;
}

void AcceptAllCode() {
  Registry& r = TheRegistry();
  Locked hold(r);
  for (auto& [start, code] : r.byStart) code.refused = false;
}

}  // namespace detail

CodeBuffer::CodeBuffer(std::size_t capacity) {
  if (capacity == 0) throw std::invalid_argument("CodeBuffer: capacity 0");
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Keeps capacity + page - 1 from wrapping. With a 4096-byte page, capacity 5000 maps 8192 bytes.
  if (capacity > SIZE_MAX - page) throw std::bad_alloc();
  const std::size_t mapped = (capacity + page - 1) / page * page;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  m_base = static_cast<unsigned char*>(p);
  m_capacity = capacity;
  m_mapped = mapped;
}

CodeBuffer::~CodeBuffer() { Release(); }

CodeBuffer::CodeBuffer(CodeBuffer&& other) noexcept
    : m_base(std::exchange(other.m_base, nullptr)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)),
      m_sealed(std::exchange(other.m_sealed, false)) {}

CodeBuffer& CodeBuffer::operator=(CodeBuffer&& other) noexcept {
  // Without this check a self-move would release the buffer's own mapping.
  if (this != &other) {
    Release();
    m_base = std::exchange(other.m_base, nullptr);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_mapped = std::exchange(other.m_mapped, 0);
    m_sealed = std::exchange(other.m_sealed, false);
  }
  return *this;
}

void CodeBuffer::Seal() {
  if (!m_base) throw std::logic_error("CodeBuffer: sealing an empty buffer");
  if (m_sealed) throw std::logic_error("CodeBuffer: already sealed");
  // Registration follows a successful mprotect, so a failure leaves the buffer unsealed and
  // unregistered.
  if (mprotect(m_base, m_mapped, PROT_READ | PROT_EXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "CodeBuffer: mprotect");
  m_sealed = true;
  const auto start = reinterpret_cast<std::uintptr_t>(m_base);
  detail::RegisterCode(start, start + m_mapped);
}

void CodeBuffer::Release() {
  if (!m_base) return;
  // Unregistering first means lookups stop finding the range before its memory is unmapped.
  if (m_sealed) detail::UnregisterCode(reinterpret_cast<std::uintptr_t>(m_base));
  munmap(m_base, m_mapped);
  m_base = nullptr;
  m_capacity = 0;
  m_mapped = 0;
  m_sealed = false;
}

// A null range only tests whether address lies in a sealed buffer.
bool FindCodeRange(const void* address, CodeRange* range) {
  detail::LiveCode code;
  if (!detail::LookupCode(reinterpret_cast<std::uintptr_t>(address), &code)) return false;
  if (range) {
    range->start = reinterpret_cast<const void*>(code.start);
    range->end = reinterpret_cast<const void*>(code.end);
  }
  return true;
}

}  // namespace plat
