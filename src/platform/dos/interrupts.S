// The entry points of the program's own interrupt handlers.
//
// Entry point n pushes n and goes on to the common entry, which
//   - saves every register of the interrupted program on its stack, laid out
//     as a Registers block (with the interrupted program's flags) under FS,
//     GS and n, so that the C++ side can pass the interrupt on with them and
//     change what goes back (interrupt_frame is its far address);
//   - switches to the program's own data with SS = DS = ES: onto
//     own_stack_free when it came from another stack, or on down the stack
//     in use when that is ours already (an interrupt of an interrupt, or one
//     that came while the program ran);
//   - calls interrupt_handlers[n];
//   - goes back to the interrupted stack, hands back the registers and the
//     flags of the block, and returns with IRET.
        .code16
        .section .text.interrupts, "ax", @progbits

        .globl interrupt_data_segment
interrupt_data_segment:
        .word   0

        .irp n, 0, 1, 2, 3, 4, 5, 6, 7
entry_\n:
        pushw   $\n
        jmp     common_entry
        .endr

// Offsets in the stack of the interrupted program, from the block's start.
BLOCK_EAX = 28
BLOCK_FLAGS = 36
ENTRY_NUMBER = 44               // after the block (40), GS and FS
CALLER_FLAGS = 50               // after the number, IP and CS

common_entry:
        pushw   %fs
        pushw   %gs
        pushfl                  // the block's flags: the caller's go in below
        pushw   %ds
        pushw   %es
        pushal
        movw    %sp, %bp
        movw    CALLER_FLAGS(%bp), %ax
        movw    %ax, BLOCK_FLAGS(%bp)
        movw    ENTRY_NUMBER(%bp), %bx
        movw    %ss, %dx
        movl    %esp, %ecx
        movw    %cs:interrupt_data_segment, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cmpw    %ax, %dx
        je      1f
        movw    %ax, %ss        // SS then SP: no interrupt comes in between
        movw    own_stack_free, %sp
1:
        movzwl  %sp, %esp       // the compiled code addresses the stack with ESP
        pushw   %dx             // the interrupted stack
        pushl   %ecx
        pushl   interrupt_frame // that of an interrupt this one interrupted
        movw    %cx, interrupt_frame
        movw    %dx, interrupt_frame+2
        cld
        shlw    $2, %bx
        calll   *interrupt_handlers(%bx)
        cli
        popl    interrupt_frame
        popl    %ecx
        popw    %dx
        movw    %dx, %ss
        movl    %ecx, %esp
        movw    %sp, %bp
        movw    %ss:BLOCK_FLAGS(%bp), %ax
        movw    %ax, %ss:CALLER_FLAGS(%bp)
        popal
        popw    %es
        popw    %ds
        addw    $4, %sp         // the block's flags went into the IRET frame
        popw    %gs
        popw    %fs
        addw    $2, %sp         // the entry number
        iret

// Where each entry point lies in the code segment.
        .section .rodata.interrupt_entries, "a", @progbits
        .globl interrupt_entry_offsets
interrupt_entry_offsets:
        .irp n, 0, 1, 2, 3, 4, 5, 6, 7
        .word   entry_\n
        .endr

// void switch_stack_call(uint32_t stack, void (*function)()): calls function
// on the stack given (segment in the high word) and comes back to the stack
// in use. Called with interrupts disabled; function returns with them
// disabled.
        .section .text.switch_stack_call, "ax", @progbits
        .globl switch_stack_call
        .type switch_stack_call, @function
switch_stack_call:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        movl    12(%ebp), %ecx
        movw    8(%ebp), %ax
        movw    10(%ebp), %dx
        movw    %ss, %bx
        movl    %esp, %esi
        movw    %dx, %ss
        movzwl  %ax, %esp
        pushw   %bx
        pushl   %esi
        calll   *%ecx
        popl    %esi
        popw    %bx
        movw    %bx, %ss
        movl    %esi, %esp
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .size switch_stack_call, . - switch_stack_call

        .section .note.GNU-stack, "", @progbits
