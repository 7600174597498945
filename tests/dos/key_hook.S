// A hook of int 16h that answers key reads from a script of BIOS key codes,
// as if the keys were typed whenever the BIOS keyboard buffer is empty.
// Functions 00h and 10h (read a key) take the next key of the script, 01h
// and 11h (is a key waiting) show it without taking it. Everything else, a
// read while the buffer holds keys (stored there by a program, say), and
// every call once the script is used up go on to the previous handler.
// An entry FFxxh is no key: it sets the BIOS shift-state byte (0040h:0017h)
// to xx for the keys after it, so that a script can hold Shift-Backspace.
        .code16
        .section .text.key_hook, "ax", @progbits

        .globl key_hook
key_hook:
        pushw   %ds
        movw    %cs:hook_data_segment, %ds
        cmpb    $0x00, %ah
        je      read
        cmpb    $0x10, %ah
        je      read
        cmpb    $0x01, %ah
        je      peek
        cmpb    $0x11, %ah
        je      peek
pass_on:
        popw    %ds
        ljmp    *%cs:hook_previous

read:
        pushw   %bx
        call    buffer_empty
        jne     used_up
        call    take_shift_entries
        movw    script_next, %bx
        cmpw    script_end, %bx
        jae     used_up
        movw    script_keys(%bx), %ax
        addw    $2, script_next
        popw    %bx
        popw    %ds
        iret

peek:
        pushw   %bx
        call    buffer_empty
        jne     used_up
        call    take_shift_entries
        movw    script_next, %bx
        cmpw    script_end, %bx
        jae     used_up
        movw    script_keys(%bx), %ax
        popw    %bx
        popw    %ds
        // A key is waiting: clear the zero flag in the flags the caller gets back.
        pushw   %bp
        movw    %sp, %bp
        andw    $0xFFBF, 6(%bp)
        popw    %bp
        iret

used_up:
        popw    %bx
        jmp     pass_on

// Sets the zero flag when the BIOS keyboard buffer is empty (its head and
// tail, at 0040h:001Ah and 0040h:001Ch, are equal). Changes BX.
buffer_empty:
        pushw   %es
        movw    $0x0040, %bx
        movw    %bx, %es
        movw    %es:0x1A, %bx
        cmpw    %es:0x1C, %bx
        popw    %es
        ret

// Takes the shift-state entries at the script's position, setting the
// shift-state byte from each. Changes BX.
take_shift_entries:
        pushw   %ax
        pushw   %es
        movw    $0x0040, %ax
        movw    %ax, %es
1:
        movw    script_next, %bx
        cmpw    script_end, %bx
        jae     2f
        movw    script_keys(%bx), %ax
        cmpb    $0xFF, %ah
        jne     2f
        movb    %al, %es:0x17
        addw    $2, script_next
        jmp     1b
2:
        popw    %es
        popw    %ax
        ret

// void key_hook_prepare(uint32_t previous_handler): keeps the previous
// handler (segment high word) and the data segment where the hook finds them.
        .globl key_hook_prepare
key_hook_prepare:
        movl    4(%esp), %eax
        movl    %eax, %cs:hook_previous
        movw    %ds, %cs:hook_data_segment
        retl

hook_previous:
        .long   0
hook_data_segment:
        .word   0

        .section .note.GNU-stack, "", @progbits
