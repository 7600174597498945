// Program entry. DOS starts the program with CS:IP at _start and DS = ES =
// the program segment prefix. The data segment (read-only data, data, zeroed
// data and the stack) follows the code, so its segment is CS plus the code's
// size in paragraphs: no relocations are needed in the executable.
        .code16
STACK_FILL = 0x5A
        .section .text.start, "ax", @progbits
        .globl _start
        .type _start, @function
_start:
        movw    %es, %bx                // the program segment prefix
        movw    %cs, %ax
        addw    $__code_paragraphs, %ax
        cli
        movw    %ax, %ss
        movl    $__stack_top, %esp      // high half zero: 32-bit addressing stays in the segment
        sti
        movw    %ax, %ds
        movw    %ax, %es
        cld
        // Zero the data that must start zeroed.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorw    %ax, %ax
        rep stosb
        // Fill the stack with a pattern, so that how deep it was ever used
        // can be read from memory afterwards (tests/dos/memchk.cpp).
        movw    $__stack_top, %cx
        subw    %di, %cx
        movb    $STACK_FILL, %al
        rep stosb
        xorl    %ebp, %ebp
        movzwl  %bx, %ebx
        pushl   %ebx
        calll   enter_dos_main          // does not return
1:      hlt
        jmp     1b
        .size _start, . - _start

// dos_main may lie in the start-up overlay group (qdk.ld), which is in its
// region when the program starts: the call goes through a stub of group 0.
        .section .overlay_stub.dos_main, "ax", @progbits
enter_dos_main:
        movw    $dos_main, %cx
        movb    $0, %dl
        jmp     overlay_enter

        .section .note.GNU-stack, "", @progbits
