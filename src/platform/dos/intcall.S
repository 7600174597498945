// void intcall(uint8_t number, const Registers* in, Registers* out)
//
// Loads every register from the block in, runs the handler of interrupt
// number, and stores every register it leaves, flags included, in out
// (unless out is null). The caller's registers, DS, ES and the stack are
// kept. The compiled code calls it with 32-bit pushes and a 32-bit return
// address.
//
// The handler is called as the INT instruction would call it, through the
// interrupt vector table: flags pushed, interrupts off, far call. Taking the
// address from the table, rather than patching the number into an INT
// instruction, lets an interrupt handler of ours use intcall while the
// program it interrupted is inside intcall too.
//
// void far_intcall(uint32_t handler, const Registers* in, Registers* out)
//
// The same with the handler's far address given (segment in the high word):
// how an interrupt handler of ours passes an interrupt on.
//
// While the handler runs, own_stack_free holds a stack position below
// everything of ours that is in use: a handler of ours entered on another
// stack (a BIOS or DOS stack) switches to it, not onto our live frames.
        .code16
        .section .text.intcall, "ax", @progbits
        .globl intcall
        .type intcall, @function
intcall:
        pushl   %ebp
        movl    %esp, %ebp              // 8(%ebp) number, 12(%ebp) in, 16(%ebp) out
        pushal
        pushfl
        pushw   own_stack_free
        // The handler's far address, from 0000:number*4, stays on the stack.
        movzbw  8(%ebp), %bx
        shlw    $2, %bx
        xorw    %ax, %ax
        movw    %ax, %fs
        pushl   %fs:(%bx)
        jmp     call_handler
        .size intcall, . - intcall

        .globl far_intcall
        .type far_intcall, @function
far_intcall:
        pushl   %ebp
        movl    %esp, %ebp              // 8(%ebp) handler, 12(%ebp) in, 16(%ebp) out
        pushal
        pushfl
        pushw   own_stack_free
        pushl   8(%ebp)
call_handler:
        // Copy the block in onto the stack, then load the registers from it.
        movw    12(%ebp), %si
        subw    $40, %sp
        movw    %sp, %di
        movw    $10, %cx
        cld
        rep movsl
        // Once the block is loaded, everything of ours still in use lies
        // above this position.
        movw    %sp, own_stack_free
        popal
        popw    %es
        popw    %ds
        popfl
        pushfw
        cli
        lcallw  *2(%esp)                // the handler's IRET takes the flags back
        // Store everything the handler left, in the same layout.
        pushfl
        pushw   %ds
        pushw   %es
        pushal
        // The stack is in the program's data segment, so SS gives DS and ES back.
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movzwl  %sp, %esp
        // Between SP and the arguments: 40 bytes of result, the handler's
        // address, the saved stack position, the saved flags, the saved
        // registers, the saved EBP and the return address.
        movl    40+4+2+4+32+4+4+8(%esp), %edi
        testw   %di, %di
        jz      1f
        movw    %sp, %si
        movw    $10, %cx
        rep movsl
1:
        addw    $44, %sp
        popw    own_stack_free
        popfl
        popal
        popl    %ebp
        retl
        .size far_intcall, . - far_intcall

        .section .note.GNU-stack, "", @progbits
