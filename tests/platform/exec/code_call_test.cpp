/*
 * Tests the generated-code support. A CodeBuffer is writable until Seal makes it executable and
 * registers its range for FindCodeRange; a move keeps that registration and Release drops it.
 * CallCode is then run on small routines to show that it passes the index in rcx and a data
 * pointer in rdx and returns rax. The same routines show that it gives the code its own
 * floating-point control settings, restores the caller's, and keeps callee-saved registers. Page
 * protections are read from /proc/self/maps, so the test sees the flags the kernel holds.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "code_helpers.h"
#include "platform/code_buffer.h"
#include "platform/code_call.h"

extern "C" int qx_probe_callee_saved(const void* entry);

namespace {

// The protection of the page that holds address, from /proc/self/maps ("r-xp" and so on).
std::string PageProtection(const void* address) {
  // Each maps line is parsed as a start-end range and a 4-character permission field. The first
  // range containing the address wins; no match gives an empty string. perms has room for the 4
  // characters and the null.
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::uintptr_t lo = 0, hi = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) == 3 && a >= lo && a < hi)
      return perms;
  }
  return "";
}

TEST(CodeBuffer, WritableWhileFilledThenExecutableNeverBoth) {
  plat::CodeBuffer code(100);
  ASSERT_NE(code.Data(), nullptr);
  // Only the first three flags are compared, leaving out the private/shared letter.
  EXPECT_EQ(PageProtection(code.Entry()).substr(0, 3), "rw-");
  EXPECT_FALSE(plat::FindCodeRange(code.Entry(), nullptr));  // not live before it is sealed

  code.Data()[0] = 0xC3;  // ret
  code.Seal();
  EXPECT_EQ(code.Data(), nullptr);
  EXPECT_EQ(PageProtection(code.Entry()).substr(0, 3), "r-x");
  plat::CodeRange range;
  // Offset 99 is the buffer's last byte, so the found range must cover all 100 bytes. Its end may
  // lie further out, hence the GE check.
  ASSERT_TRUE(plat::FindCodeRange(static_cast<const char*>(code.Entry()) + 99, &range));
  EXPECT_EQ(range.start, code.Entry());
  EXPECT_GE(static_cast<const char*>(range.end) - static_cast<const char*>(range.start), 100);
  EXPECT_THROW(code.Seal(), std::logic_error);

  const void* entry = code.Entry();
  // The moved-from buffer is empty, but the code range stays registered under the new owner until
  // Release.
  plat::CodeBuffer moved = std::move(code);
  EXPECT_TRUE(code.IsEmpty());
  EXPECT_TRUE(plat::FindCodeRange(entry, nullptr));
  moved.Release();
  EXPECT_FALSE(plat::FindCodeRange(entry, nullptr));
  EXPECT_THROW(plat::CodeBuffer(0), std::invalid_argument);
}

TEST(CodeCall, PassesSampleIndexInRcxAndDataInRdx) {
  // lea rax, [rcx+rcx*2]; add rax, [rdx]; ret
  plat::CodeBuffer code = SealedCode({0x48, 0x8D, 0x04, 0x49, 0x48, 0x03, 0x02, 0xC3});
  struct Case {
    std::int64_t index;
    std::int64_t memory;
  } cases[] = {{0, 0}, {5, 100}, {-7, 1}, {0x100000000LL, -3}};
  for (const Case& c : cases) {
    std::int64_t memory = c.memory;
    EXPECT_EQ(static_cast<std::int64_t>(plat::CallCode(code.Entry(), c.index, &memory)),
              3 * c.index + c.memory)
        << c.index << " " << c.memory;
  }
}

TEST(CodeCall, SetsAndRestoresFloatingPointControl) {
  // stmxcsr [rdx]; fnstcw [rdx+4]; ldmxcsr [rdx+8]; fldcw [rdx+12]; ret
  plat::CodeBuffer code = SealedCode({0x0F, 0xAE, 0x1A, 0xD9, 0x7A, 0x04, 0x0F, 0xAE, 0x52, 0x08,
                                      0xD9, 0x6A, 0x0C, 0xC3});
  // The fields sit at offsets 0, 4, 8 and 12 to match the routine's [rdx] operands; pad keeps
  // mxcsrSet at 8.
  struct {
    std::uint32_t mxcsrInside;
    std::uint16_t controlWordInside;
    std::uint16_t pad;
    std::uint32_t mxcsrSet;
    std::uint16_t controlWordSet;
  } data{0, 0, 0, 0x7F80 /* round toward zero */, 0x007F /* 24-bit precision */};
  // The caller's state differs both from the code's own values and from what the routine loads
  // before returning. The checks afterwards therefore show that CallCode put the caller's values
  // back.
  CallerFpuState caller;
  plat::CallCode(code.Entry(), 0, &data);
  EXPECT_EQ(data.mxcsrInside, plat::kCodeMxcsr);
  EXPECT_EQ(data.controlWordInside, plat::kCodeFpuControlWord);
  EXPECT_EQ(ReadMxcsr(), CallerFpuState::kMxcsr);
  EXPECT_EQ(ReadFpuControlWord(), CallerFpuState::kControlWord);
}

TEST(CodeCall, KeepsCallerRegistersAgainstRoutinesThatClobberThem) {
  // xor ebx,ebx; xor ebp,ebp; xor r12d..r15d; mov rsi,-1; mov rdi,-1; pcmpeqd xmm6,xmm6; std; ret
  plat::CodeBuffer code = SealedCode({0x31, 0xDB, 0x31, 0xED, 0x45, 0x31, 0xE4, 0x45, 0x31, 0xED,
                                      0x45, 0x31, 0xF6, 0x45, 0x31, 0xFF, 0x48, 0xC7, 0xC6, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0x48, 0xC7, 0xC7, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0x66, 0x0F, 0x76, 0xF6, 0xFD, 0xC3});
  // The probe is defined outside this file. The test requires it to return 0 for this routine,
  // which overwrites the registers named above.
  EXPECT_EQ(qx_probe_callee_saved(code.Entry()), 0);
}

}  // namespace
