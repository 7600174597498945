// Calls into overlay groups (see qdk.ld and overlays.cpp).
//
// A stub (tools/overlay_group.sh) jumps to overlay_enter with the function's
// offset in CX and its group in DL, the caller's return address on top of
// the stack and the arguments above it, untouched. A call into the group
// whose code runs already goes straight on. Any other call is noted in
// overlay_frames (the return address and the group that ran before), the
// group is read into the region when it is not there, and the function
// returns through overlay_return, which gives the group that ran before its
// code back and then returns to the caller with EAX and EDX as the function
// left them.
//
// When a group cannot be read, overlay_report_failure shows why, and the
// outermost call into the groups returns at once, as if its function had
// returned zero, with the registers its caller keeps as they were then.
        .code16
OVERLAY_NONE = 0xFF
OVERLAY_DEPTH = 8               // calls from one group into another, nested
FRAME_BYTES = 8                 // return address, group, padding

        .section .data.overlay_state, "aw", @progbits
        .globl overlay_running, overlay_loaded, overlay_depth
overlay_running:                // the group whose code runs: none until the first call
        .byte   OVERLAY_NONE
overlay_loaded:                 // the group in the region: the start-up group at first
        .byte   0
overlay_depth:
        .word   0

        .section .bss.overlay_frames, "aw", @nobits
        .align  4
overlay_frames:
        .skip   OVERLAY_DEPTH * FRAME_BYTES
overlay_unwind:                 // ESP, EBX, ESI, EDI, EBP of the outermost call
        .skip   20

        .section .text.overlay_enter, "ax", @progbits
        .globl overlay_enter
        .type overlay_enter, @function
overlay_enter:
        cmpb    %dl, overlay_running
        jne     1f
        jmp     *%cx
1:      pushl   %ebx
        movzwl  overlay_depth, %ebx
        cmpw    $OVERLAY_DEPTH, %bx
        jae     overlay_failed
        testw   %bx, %bx
        jnz     2f
        // The outermost call: what a failure returns to.
        movl    (%esp), %eax
        movl    %eax, overlay_unwind+4
        movl    %esi, overlay_unwind+8
        movl    %edi, overlay_unwind+12
        movl    %ebp, overlay_unwind+16
        leal    4(%esp), %eax
        movl    %eax, overlay_unwind
2:      movl    4(%esp), %eax
        movl    %eax, overlay_frames(,%ebx,FRAME_BYTES)
        movb    overlay_running, %al
        movb    %al, overlay_frames+4(,%ebx,FRAME_BYTES)
        incw    overlay_depth
        popl    %ebx
        movl    $overlay_return, (%esp)
        movb    %dl, overlay_running
        cmpb    %dl, overlay_loaded
        je      3f
        pushl   %ecx
        movzbl  %dl, %eax
        pushl   %eax
        calll   overlay_load
        addl    $4, %esp
        popl    %ecx
        testb   %al, %al
        jz      overlay_failed
3:      jmp     *%cx
        .size overlay_enter, . - overlay_enter

overlay_return:
        pushl   %eax
        pushl   %edx
        decw    overlay_depth
        movzwl  overlay_depth, %edx
        movb    overlay_frames+4(,%edx,FRAME_BYTES), %dl
        movb    %dl, overlay_running
        cmpb    $OVERLAY_NONE, %dl
        je      1f
        cmpb    %dl, overlay_loaded
        je      1f
        movzbl  %dl, %edx
        pushl   %edx
        calll   overlay_load
        addl    $4, %esp
        testb   %al, %al
        jz      overlay_failed
1:      movzwl  overlay_depth, %edx
        movl    overlay_frames(,%edx,FRAME_BYTES), %edx
        movl    4(%esp), %eax
        movl    %edx, 4(%esp)
        popl    %edx
        retl

overlay_failed:
        calll   overlay_report_failure
        movw    $0, overlay_depth
        movl    overlay_unwind, %esp
        movl    overlay_unwind+4, %ebx
        movl    overlay_unwind+8, %esi
        movl    overlay_unwind+12, %edi
        movl    overlay_unwind+16, %ebp
        movb    overlay_frames+4, %dl
        movb    %dl, overlay_running
        cmpb    $OVERLAY_NONE, %dl
        je      1f
        cmpb    %dl, overlay_loaded
        je      1f
        // The caller's own group must come back, or nothing can go on.
        movzbl  %dl, %edx
        pushl   %edx
        calll   overlay_load
        addl    $4, %esp
        testb   %al, %al
        jnz     1f
        calll   overlay_lost
1:      addl    $4, %esp        // the return address the function had
        xorl    %eax, %eax
        xorl    %edx, %edx
        jmp     *overlay_frames

// Entered as an interrupt handler through far_intcall, with the registers of
// an XMS call: calls the XMS driver, which returns with a far return.
        .globl xms_trampoline
xms_trampoline:
        lcallw  *xms_driver
        iret

        .section .note.GNU-stack, "", @progbits
