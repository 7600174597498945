// void intcall(uint8_t number, const Registers* in, Registers* out)
//
// Loads every register from the block in, runs software interrupt number,
// and stores every register it leaves, flags included, in out (unless out is
// null). The caller's registers, DS, ES and the stack are kept. The compiled
// code calls it with 32-bit pushes and a 32-bit return address.
//
// The interrupt number is an immediate of the INT instruction, so the
// instruction is patched before it runs; real mode lets code write to its
// own segment. The jump after the patch empties the prefetch queue of older
// processors.
        .code16
        .section .text.intcall, "ax", @progbits
        .globl intcall
        .type intcall, @function
intcall:
        pushl   %ebp
        movl    %esp, %ebp              // 8(%ebp) number, 12(%ebp) in, 16(%ebp) out
        pushal
        pushfl
        movb    8(%ebp), %al
        movb    %al, %cs:interrupt_number
        jmp     1f
1:
        // Copy the block in onto the stack, then load the registers from it.
        movw    12(%ebp), %si
        subw    $40, %sp
        movw    %sp, %di
        movw    $10, %cx
        cld
        rep movsl
        popal
        popw    %es
        popw    %ds
        popfl
        .byte   0xCD                    // INT imm8
interrupt_number:
        .byte   0x00
        // Store everything the interrupt left, in the same layout.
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
        // 40 bytes of result, 4 of saved flags, 32 of saved registers, the saved
        // EBP and the return address lie between SP and the arguments.
        movl    40+4+32+4+4+8(%esp), %edi
        testw   %di, %di
        jz      2f
        movw    %sp, %si
        movw    $10, %cx
        rep movsl
2:
        addw    $40, %sp
        popfl
        popal
        popl    %ebp
        retl
        .size intcall, . - intcall

        .section .note.GNU-stack, "", @progbits
