/*
 * Tests CallCodeGuarded, which runs sealed code and turns a signal raised inside live code into
 * kFaulted. It records a CodeFault and a debug line, and restores the caller's floating-point
 * state. Code that has faulted is refused until ClearCodeFaults, and so are addresses outside live
 * code. The death tests check that faults elsewhere still reach the default action or the handler
 * that was installed before the guard.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "code_helpers.h"
#include "platform/code_buffer.h"
#include "platform/diagnostics.h"
#include "platform/fault_guard.h"

extern "C" void qx_probe_fault_outside();

namespace {


// Clearing faults and diagnostics before each test, and faults after it, keeps a refusal recorded
// in one test from changing the results of the next.
class CodeFaultGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ClearCodeFaults();
    plat::ResetDiagnostics();
  }
  void TearDown() override {
    plat::ClearCodeFaults();
  }
};

// lea rax, [rcx+rcx*2]; add rax, [rdx]; ret
const std::vector<std::uint8_t> kHealthy = {0x48, 0x8D, 0x04, 0x49, 0x48, 0x03, 0x02, 0xC3};

struct FaultCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  int signal;
  std::size_t faultOffset;      // of the faulting instruction
  std::uintptr_t accessAddress;  // checked when not 0
};

// The leading nops put two of the three faulting instructions past the entry, so faultAddress is
// checked at a real offset rather than at the start.
const FaultCase kFaultCases[] = {
    {"ud2", {0x90, 0x90, 0x0F, 0x0B}, SIGILL, 2, 0},
    {"read of address 16", {0x90, 0x8B, 0x04, 0x25, 0x10, 0x00, 0x00, 0x00, 0xC3}, SIGSEGV, 1, 16},
    {"division by zero", {0x31, 0xC0, 0x31, 0xD2, 0x31, 0xC9, 0xF7, 0xF1, 0xC3}, SIGFPE, 6, 0},
};

TEST_F(CodeFaultGuard, RecordsAFaultOnceAndRefusesThatCodeAfterwards) {
  plat::CodeBuffer healthy = SealedCode(kHealthy);
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.name);
    // Clearing per case lets the test expect exactly one recorded fault.
    plat::ClearCodeFaults();
    plat::ResetDiagnostics();
    plat::CodeBuffer code = SealedCode(c.bytes);
    const auto* start = static_cast<const std::uint8_t*>(code.Entry());
    std::int64_t memory = 0;
    {
      CallerFpuState caller;
      EXPECT_EQ(plat::CallCodeGuarded(code.Entry(), 0, &memory), plat::CodeCallResult::kFaulted);
      // The fault left through the handler, past the trampoline: the guard restores these.
      EXPECT_EQ(ReadMxcsr(), CallerFpuState::kMxcsr);
      EXPECT_EQ(ReadFpuControlWord(), CallerFpuState::kControlWord);
    }

    const std::vector<plat::CodeFault> faults = plat::GetCodeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].signal, c.signal);
    EXPECT_EQ(faults[0].faultAddress, start + c.faultOffset);
    EXPECT_EQ(faults[0].codeStart, code.Entry());
    // The recorded range must reach at least past the routine's last byte.
    EXPECT_GE(static_cast<const std::uint8_t*>(faults[0].codeEnd), start + c.bytes.size());
    if (c.accessAddress) {
      EXPECT_EQ(faults[0].accessAddress, reinterpret_cast<const void*>(c.accessAddress));
    }
    // The expected line gives the faulting address as 16 uppercase hex digits, followed by CRLF.
    char expected[64];
    std::snprintf(expected, sizeof expected, "Assembler Exception at 0x%016llX\r\n",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(start + c.faultOffset)));
    EXPECT_EQ(plat::RecordedDebugText(), expected);

    // Refused from now on, recorded only once; other code still runs.
    EXPECT_EQ(plat::CallCodeGuarded(code.Entry(), 0, &memory), plat::CodeCallResult::kRefused);
    EXPECT_EQ(plat::GetCodeFaults().size(), 1u);
    std::uint64_t value = 0;
    memory = 4;
    // The healthy routine computes 3 * 2 + 4 = 10, showing that one refused buffer does not block
    // the others.
    EXPECT_EQ(plat::CallCodeGuarded(healthy.Entry(), 2, &memory, &value),
              plat::CodeCallResult::kReturned);
    EXPECT_EQ(value, 10u);
  }
  // Clearing the record accepts the code again.
  plat::CodeBuffer code = SealedCode(kFaultCases[0].bytes);
  // The code faults, the record is cleared, and the code faults again. Without the clear, the
  // second call would be kRefused.
  EXPECT_EQ(plat::CallCodeGuarded(code.Entry(), 0, nullptr), plat::CodeCallResult::kFaulted);
  plat::ClearCodeFaults();
  EXPECT_EQ(plat::CallCodeGuarded(code.Entry(), 0, nullptr), plat::CodeCallResult::kFaulted);
}

TEST_F(CodeFaultGuard, RefusesAddressesOutsideLiveCode) {
  plat::CodeBuffer unsealed(16);
  unsealed.Data()[0] = 0xC3;
  EXPECT_EQ(plat::CallCodeGuarded(unsealed.Entry(), 0, nullptr), plat::CodeCallResult::kRefused);
  EXPECT_EQ(plat::CallCodeGuarded(reinterpret_cast<const void*>(&qx_probe_fault_outside), 0, nullptr),
            plat::CodeCallResult::kRefused);
  EXPECT_TRUE(plat::GetCodeFaults().empty());
}

TEST_F(CodeFaultGuard, CatchesAStackOverflowOnAnotherThread) {
  // The overflow happens on a worker thread's own stack, and the fault is recorded at the entry
  // address.
  plat::CodeBuffer code = SealedCode({0xE8, 0xFB, 0xFF, 0xFF, 0xFF});  // call itself forever
  plat::CodeCallResult result = plat::CodeCallResult::kReturned;
  std::thread worker([&] { result = plat::CallCodeGuarded(code.Entry(), 0, nullptr); });
  worker.join();
  EXPECT_EQ(result, plat::CodeCallResult::kFaulted);
  const std::vector<plat::CodeFault> faults = plat::GetCodeFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].signal, SIGSEGV);
  EXPECT_EQ(faults[0].faultAddress, code.Entry());
}

// Faults that are not in live code must reach whatever handled them before: the default
// action, or the handler that was installed before the guard. Each runs in a fresh process.
void FaultOutsideCode(bool viaGeneratedCode) {
  // _exit(0) is reached only if the guard swallowed the fault. The death test expects SIGSEGV, so
  // that case would fail it.
  plat::InstallCodeFaultGuard();
  if (viaGeneratedCode) {
    // call qword [rdx]; ret: generated code calls a function that faults outside live code.
    plat::CodeBuffer code = SealedCode({0xFF, 0x12, 0xC3});
    void (*target)() = qx_probe_fault_outside;
    plat::CallCodeGuarded(code.Entry(), 0, &target);
  } else {
    qx_probe_fault_outside();
  }
  _exit(0);
}

void ExitFromHandler(int) { _exit(42); }

TEST(CodeFaultGuardDeathTest, FaultsOutsideCodeAreNotSwallowed) {
  // The threadsafe style re-runs the test binary for each death test, so the child does not
  // inherit this process's threads or its installed guard.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FaultOutsideCode(false), ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(FaultOutsideCode(true), ::testing::KilledBySignal(SIGSEGV), "");
  // The handler is installed before the guard. Exit code 42 shows that the guard passed the fault
  // on to it.
  EXPECT_EXIT(
      {
        struct sigaction previous{};
        previous.sa_handler = ExitFromHandler;
        sigemptyset(&previous.sa_mask);
        sigaction(SIGSEGV, &previous, nullptr);
        FaultOutsideCode(false);
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
