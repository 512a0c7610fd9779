# Helpers for the trampoline tests, written in assembly so that register contents are exact.

        .text
# int qx_probe_callee_saved(const void* entry)
#   Fills rbx, rbp and r12-r15 with known values, calls entry through qx_call_code and
#   returns a mask of what did not survive: bit 0 rbx, 1 rbp, 2-5 r12-r15, 6 the direction
#   flag left set.
        .globl  qx_probe_callee_saved
        .type   qx_probe_callee_saved, @function
qx_probe_callee_saved:
        pushq   %rbx
        pushq   %rbp
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        subq    $8, %rsp
        movabsq $0x1111111111111111, %rbx
        movabsq $0x2222222222222222, %rbp
        movabsq $0x3333333333333333, %r12
        movabsq $0x4444444444444444, %r13
        movabsq $0x5555555555555555, %r14
        movabsq $0x6666666666666666, %r15
        xorl    %esi, %esi
        xorl    %edx, %edx
        call    qx_call_code
        xorl    %eax, %eax
        movabsq $0x1111111111111111, %rcx
        cmpq    %rcx, %rbx
        je      1f
        orl     $1, %eax
1:      movabsq $0x2222222222222222, %rcx
        cmpq    %rcx, %rbp
        je      1f
        orl     $2, %eax
1:      movabsq $0x3333333333333333, %rcx
        cmpq    %rcx, %r12
        je      1f
        orl     $4, %eax
1:      movabsq $0x4444444444444444, %rcx
        cmpq    %rcx, %r13
        je      1f
        orl     $8, %eax
1:      movabsq $0x5555555555555555, %rcx
        cmpq    %rcx, %r14
        je      1f
        orl     $16, %eax
1:      movabsq $0x6666666666666666, %rcx
        cmpq    %rcx, %r15
        je      1f
        orl     $32, %eax
1:      pushfq
        popq    %rcx
        testl   $0x400, %ecx
        jz      1f
        orl     $64, %eax
        cld
1:      addq    $8, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbp
        popq    %rbx
        ret
        .size   qx_probe_callee_saved, .-qx_probe_callee_saved

# void qx_probe_fault_outside(void): reads address 16, outside any code buffer.
        .globl  qx_probe_fault_outside
        .type   qx_probe_fault_outside, @function
qx_probe_fault_outside:
        movl    16, %eax
        ret
        .size   qx_probe_fault_outside, .-qx_probe_fault_outside

        .section .note.GNU-stack,"",@progbits
