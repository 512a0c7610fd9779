#include "platform/fault_guard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "code_registry.h"
#include "platform/diagnostics.h"
#include "platform/code_call.h"
#include "platform/diagnostics.h"

namespace plat {
namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kSignalCount = sizeof(kGuardedSignals) / sizeof(kGuardedSignals[0]);
struct sigaction g_previous[kSignalCount];
std::once_flag g_installed;

// One per guarded call on this thread's stack; the innermost is current.
struct GuardFrame {
  sigjmp_buf env;
  GuardFrame* outer = nullptr;
  std::uintptr_t instruction = 0;
  std::uintptr_t access = 0;
  int signal = 0;
};
thread_local GuardFrame* t_frame = nullptr;

// An alternate signal stack given to a thread that had none.
constexpr std::size_t kAltStackSize = 64 * 1024;
struct AltStack {
  void* mapping = nullptr;
  std::size_t size = 0;
  bool checked = false;

  void Ensure() {
    if (checked) return;
    checked = true;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t total = kAltStackSize + page;
    void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    mprotect(p, page, PROT_NONE);  // guard page below the stack
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(p) + page;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(p, total);
      return;
    }
    mapping = p;
    size = total;
  }

  ~AltStack() {
    if (!mapping) return;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_sp == static_cast<char*>(mapping) + (size - kAltStackSize)) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    munmap(mapping, size);
  }
};
thread_local AltStack t_altStack;

struct FaultLog {
  std::mutex mutex;
  std::vector<CodeFault> faults;
};
FaultLog& TheFaultLog() {
  static FaultLog* log = new FaultLog;
  return *log;
}

int SlotOf(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kGuardedSignals[i] == sig) return i;
  return 0;
}

// Hands a fault that is not ours to the handler installed before.
void ForwardFault(int sig, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previous[SlotOf(sig)];
  const bool sent = info->si_code <= 0;  // kill, raise, sigqueue: not a processor fault
  if (previous.sa_handler == SIG_IGN) {
    if (sent) return;
    // A processor fault cannot be ignored: fall through to the default action.
  } else if (previous.sa_handler != SIG_DFL) {
    if (previous.sa_flags & SA_SIGINFO)
      previous.sa_sigaction(sig, info, context);
    else
      previous.sa_handler(sig);
    return;
  }
  // Default action: the faulting instruction runs again on return and ends the process;
  // a sent signal is sent again and delivered when this handler returns.
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  if (sent) raise(sig);
}

void OnFault(int sig, siginfo_t* info, void* context) {
  GuardFrame* frame = t_frame;
  auto* uc = static_cast<ucontext_t*>(context);
  const auto instruction = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  if (frame && info->si_code > 0 && detail::IsLiveCodeFromSignal(instruction)) {
    frame->instruction = instruction;
    frame->access = reinterpret_cast<std::uintptr_t>(info->si_addr);
    frame->signal = sig;
    // Leave with the signal mask the thread had when it faulted.
    pthread_sigmask(SIG_SETMASK, &uc->uc_sigmask, nullptr);
    siglongjmp(frame->env, 1);
  }
  ForwardFault(sig, info, context);
}

void InstallHandlers() {
  struct sigaction action{};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    // Read the previous handler first so that it is known before ours can run.
    sigaction(kGuardedSignals[i], nullptr, &g_previous[i]);
    sigaction(kGuardedSignals[i], &action, nullptr);
  }
}

void RecordFault(const detail::LiveCode& code, const GuardFrame& frame) {
  if (!detail::RefuseCode(code.start)) return;  // another thread recorded it already
  CodeFault fault;
  fault.codeStart = reinterpret_cast<const void*>(code.start);
  fault.codeEnd = reinterpret_cast<const void*>(code.end);
  fault.faultAddress = reinterpret_cast<const void*>(frame.instruction);
  fault.accessAddress = reinterpret_cast<const void*>(frame.access);
  fault.signal = frame.signal;
  {
    FaultLog& log = TheFaultLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.faults.push_back(fault);
  }
  char text[64];
  std::snprintf(text, sizeof text, "Assembler Exception at 0x%016llX\r\n",
                static_cast<unsigned long long>(frame.instruction));
  ::OutputDebugString(text);
}

}  // namespace

void InstallCodeFaultGuard() {
  std::call_once(g_installed, InstallHandlers);
  t_altStack.Ensure();
}

CodeCallResult CallCodeGuarded(const void* entry, std::int64_t sampleIndex, void* data,
                               std::uint64_t* result) {
  InstallCodeFaultGuard();
  detail::LiveCode code;
  if (!detail::LookupCode(reinterpret_cast<std::uintptr_t>(entry), &code) || code.refused)
    return CodeCallResult::kRefused;

  // A fault leaves through the signal handler, past the trampoline's restore.
  std::uint32_t mxcsr;
  std::uint16_t controlWord;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  asm volatile("fnstcw %0" : "=m"(controlWord));

  GuardFrame frame;
  frame.outer = t_frame;
  if (sigsetjmp(frame.env, 0) == 0) {
    t_frame = &frame;
    const std::uint64_t value = qx_call_code(entry, sampleIndex, data);
    t_frame = frame.outer;
    if (result) *result = value;
    return CodeCallResult::kReturned;
  }
  t_frame = frame.outer;
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  asm volatile("fldcw %0" : : "m"(controlWord));
  RecordFault(code, frame);
  return CodeCallResult::kFaulted;
}

CodeCallResult CallCodeBlockGuarded(const void* entry, void* data, std::int64_t firstIndex, int count,
                                    CodeBlockStep step, void* context) {
  InstallCodeFaultGuard();
  detail::LiveCode code;
  if (!detail::LookupCode(reinterpret_cast<std::uintptr_t>(entry), &code) || code.refused) {
    for (int i = 0; i < count; ++i) step(context, i);
    return CodeCallResult::kRefused;
  }
  std::uint32_t mxcsr;
  std::uint16_t controlWord;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  asm volatile("fnstcw %0" : "=m"(controlWord));
  const std::uint32_t codeMxcsr = kCodeMxcsr;
  const std::uint16_t codeControlWord = kCodeFpuControlWord;

  GuardFrame frame;
  frame.outer = t_frame;
  // Read again after a fault, which returns through sigsetjmp.
  volatile int next = 0;
  if (sigsetjmp(frame.env, 0) == 0) {
    t_frame = &frame;
    asm volatile("ldmxcsr %0" : : "m"(codeMxcsr));
    asm volatile("fldcw %0" : : "m"(codeControlWord));
    for (int i = 0; i < count; ++i) {
      next = i;
      qx_call_code_bare(entry, firstIndex + i, data);
      step(context, i);
    }
    t_frame = frame.outer;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    asm volatile("fldcw %0" : : "m"(controlWord));
    return CodeCallResult::kReturned;
  }
  t_frame = frame.outer;
  asm volatile("fninit");  // the abandoned code may have left values on the x87 stack
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  asm volatile("fldcw %0" : : "m"(controlWord));
  RecordFault(code, frame);
  for (int i = next; i < count; ++i) step(context, i);
  return CodeCallResult::kFaulted;
}

std::vector<CodeFault> GetCodeFaults() {
  FaultLog& log = TheFaultLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.faults;
}

void ClearCodeFaults() {
  {
    FaultLog& log = TheFaultLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.faults.clear();
  }
  detail::AcceptAllCode();
}

}  // namespace plat
