/* Layout of a real-mode DOS program: one code segment, then one data segment
   with the read-only data, the data, the zeroed data and the stack. Both
   segments start at offset 0; in the file the data follows the code at the
   next paragraph. The start-up code finds the data segment as CS plus
   __code_paragraphs. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest path, configure mode down to a help edit from the pop-up,
   measured 3540 bytes below where the pop-up's stack starts; that start lies
   about 256 bytes below the top. About 1 KB more is kept as a margin
   (tests/dos checks that at least 512 bytes stay unused on that path). */
STACK_SIZE = 0x1300;

PHDRS {
    code PT_LOAD;
    data PT_LOAD;
}

SECTIONS {
    .text 0 : AT(0) {
        KEEP(*(.text.start))
        *(.text .text.*)
    } :code
    __code_size = SIZEOF(.text);
    __code_paragraphs = (__code_size + 15) / 16;

    .data 0 : AT(__code_paragraphs * 16) {
        /* Offset 0 holds no object, so that no pointer to data equals a null
           pointer. */
        LONG(0) LONG(0) LONG(0) LONG(0)
        *(.rodata .rodata.*)
        *(.data .data.*)
        /* Constructors of globals would need start-up code that nobody runs. */
        __init_array_start = .;
        *(.init_array .init_array.* .ctors .ctors.*)
        __init_array_end = .;
        . = ALIGN(16);
    } :data
    __data_size = SIZEOF(.data);

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    } :data

    .stack (NOLOAD) : {
        . += STACK_SIZE;
        __stack_top = .;
    } :data
    __stack_size = STACK_SIZE;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.dtors .dtors.* .fini_array*)
    }
}
ASSERT(__init_array_end == __init_array_start, "globals with constructors are not supported")
