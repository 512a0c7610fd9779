// Demo step: runs hand-assembled machine code from an executable buffer through the call
// trampoline, then a faulting routine under the fault guard, and says what happened.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/code_buffer.h"
#include "platform/code_call.h"
#include "platform/diagnostics.h"
#include "platform/fault_guard.h"

namespace {

plat::CodeBuffer Assemble(const unsigned char* bytes, std::size_t size) {
  plat::CodeBuffer code(size);
  std::memcpy(code.Data(), bytes, size);
  code.Seal();
  return code;
}

}  // namespace

int main() {
  // lea rax, [rcx+rcx*2]; add rax, [rdx]; ret   (3 * sample index + first word of data)
  const unsigned char sum[] = {0x48, 0x8D, 0x04, 0x49, 0x48, 0x03, 0x02, 0xC3};
  plat::CodeBuffer code = Assemble(sum, sizeof sum);
  std::int64_t data = 100;
  const std::uint64_t value = plat::CallCode(code.Entry(), 14, &data);
  std::printf("routine of %zu bytes at %p (read-execute): 3 * 14 + 100 = %" PRIu64 "\n",
              sizeof sum, code.Entry(), value);

  // nop; nop; ud2
  const unsigned char bad[] = {0x90, 0x90, 0x0F, 0x0B};
  plat::CodeBuffer faulty = Assemble(bad, sizeof bad);
  plat::ResetDiagnostics();
  const plat::CodeCallResult first = plat::CallCodeGuarded(faulty.Entry(), 0, &data);
  const plat::CodeCallResult second = plat::CallCodeGuarded(faulty.Entry(), 0, &data);
  std::printf("debugger output: %s", plat::RecordedDebugText().c_str());
  const auto faults = plat::GetCodeFaults();
  if (first != plat::CodeCallResult::kFaulted || second != plat::CodeCallResult::kRefused ||
      faults.size() != 1) {
    std::printf("fault guard: unexpected outcome\n");
    return 1;
  }
  std::printf("faulting routine at %p: signal %d at %p caught and recorded; called again: refused\n",
              faults[0].codeStart, faults[0].signal, faults[0].faultAddress);
  std::printf("still running: the routine of 8 bytes gives %" PRIu64 " again\n",
              plat::CallCode(code.Entry(), 14, &data));
  return 0;
}
