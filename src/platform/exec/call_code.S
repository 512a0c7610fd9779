# Calls generated machine code the way the run time defines it.
#
#   uint64_t qx_call_code(const void* entry, int64_t sampleIndex, void* data)
#
# The routine at entry receives the sample index in rcx and the data memory in rdx,
# runs with MXCSR 0x1F80 (round to nearest, all exceptions masked, no flush-to-zero,
# no denormals-are-zero) and the x87 control word 0x027F (53-bit precision, round
# to nearest, exceptions masked), and may change every xmm register and rax, rcx,
# rdx, rsi, rdi. This function keeps the System V contract towards its C++ caller:
# rbx, rbp and r12-r15 are saved and restored here as well, the caller's MXCSR and
# x87 control word are restored, the direction flag is cleared, and rax (the
# routine's result) is returned. The routine also gets 32 bytes of home space
# above its return address and a 16-byte aligned stack at the call.

        .text
        .globl  qx_call_code
        .hidden qx_call_code
        .type   qx_call_code, @function
        .p2align 4
qx_call_code:
        .cfi_startproc
        pushq   %rbp
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbp, 0
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbx, 0
        pushq   %r12
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r12, 0
        pushq   %r13
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r13, 0
        pushq   %r14
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r14, 0
        pushq   %r15
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r15, 0
        # 32 bytes of home space, the caller's MXCSR at 32 and control word at 36;
        # six pushes and 40 bytes leave the stack 16-byte aligned for the call.
        subq    $40, %rsp
        .cfi_adjust_cfa_offset 40
        stmxcsr 32(%rsp)
        fnstcw  36(%rsp)
        ldmxcsr qx_code_mxcsr(%rip)
        fldcw   qx_code_fpucw(%rip)
        movq    %rdi, %rax
        movq    %rsi, %rcx
        callq   *%rax
        ldmxcsr 32(%rsp)
        fldcw   36(%rsp)
        cld
        addq    $40, %rsp
        .cfi_adjust_cfa_offset -40
        popq    %r15
        .cfi_adjust_cfa_offset -8
        popq    %r14
        .cfi_adjust_cfa_offset -8
        popq    %r13
        .cfi_adjust_cfa_offset -8
        popq    %r12
        .cfi_adjust_cfa_offset -8
        popq    %rbx
        .cfi_adjust_cfa_offset -8
        popq    %rbp
        .cfi_adjust_cfa_offset -8
        ret
        .cfi_endproc
        .size   qx_call_code, .-qx_call_code

# The entry of a caller that calls code once per sample and has set MXCSR and the x87
# control word for the whole run itself (plat::CallCodeBlockGuarded): it leaves both alone.
#
#   uint64_t qx_call_code_bare(const void* entry, int64_t sampleIndex, void* data)
#
# The routine gets the sample index in rcx and the data memory in rdx (already there: the
# third argument) and the same stack as through qx_call_code. rbx and rbp are saved here;
# the routine keeps r12-r15 (it only uses rax, rcx, rdx, rsi, rdi). The assembler has no
# instruction that sets the direction flag, so it is left as the caller had it (clear).

        .text
        .globl  qx_call_code_bare
        .hidden qx_call_code_bare
        .type   qx_call_code_bare, @function
        .p2align 4
qx_call_code_bare:
        .cfi_startproc
        pushq   %rbp
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbp, 0
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbx, 0
        # 32 bytes of home space and 8 more: the stack is 16-byte aligned at the call.
        subq    $40, %rsp
        .cfi_adjust_cfa_offset 40
        movq    %rsi, %rcx
        callq   *%rdi
        addq    $40, %rsp
        .cfi_adjust_cfa_offset -40
        popq    %rbx
        .cfi_adjust_cfa_offset -8
        popq    %rbp
        .cfi_adjust_cfa_offset -8
        ret
        .cfi_endproc
        .size   qx_call_code_bare, .-qx_call_code_bare

        .section .rodata
        .p2align 2
qx_code_mxcsr:
        .long   0x1F80
qx_code_fpucw:
        .short  0x027F

        .section .note.GNU-stack,"",@progbits
