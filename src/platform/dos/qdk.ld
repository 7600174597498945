/* Layout of a real-mode DOS program: one code segment, then one data segment
   with the read-only data, the data, the zeroed data and the stack. Both
   segments start at offset 0; in the file the data follows the code at the
   next paragraph. The start-up code finds the data segment as CS plus
   __code_paragraphs.

   The code segment ends in the overlay region. A program built with overlay
   groups (QDK.EXE: the objects in build/dos/overlay_*, made by
   tools/overlay_group.sh) keeps only one group there at a time and reads the
   others in when they are called (overlays.S, overlays.cpp). The start-up
   group is in the region when the program is loaded; the other groups are
   stored in the file after the loaded image. The region is as large as the
   largest group. A program without groups has an empty region. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack of the pop-up and, once resident, of the interrupt handlers:
   the deepest path, configure mode down to a help edit from the pop-up,
   measured 3566 bytes from the top of the resident memory, the frames of
   the handler that started it included; that top lies about 640 bytes below
   the stack's top (start-up keeps the command line there). About 900 bytes more are kept as a margin (tests/dos
   checks that at least 512 bytes stay unused on that path). */
STACK_SIZE = 0x1400;

PHDRS {
    code PT_LOAD;
    data PT_LOAD;
    configure PT_LOAD;
    settings PT_LOAD;
    dialogs PT_LOAD;
    configure_file PT_LOAD;
    help PT_LOAD;
    help_edit PT_LOAD;
}

SECTIONS {
    .text 0 : AT(0) {
        KEEP(*(.text.start))
        *(EXCLUDE_FILE(*/overlay_*/*) .text EXCLUDE_FILE(*/overlay_*/*) .text.*)
        . = ALIGN(16);
    } :code
    /* The stubs through which every call into a group goes. */
    .overlay_stubs : {
        *(.overlay_stub.*)
        . = ALIGN(16);
    } :code
    __overlay_region = .;
    .overlay_startup __overlay_region : AT(__overlay_region) {
        */overlay_startup/*(.text .text.*)
        *(.startup_text.*)
    } :code
    OVERLAY __overlay_region : NOCROSSREFS AT(__code_paragraphs * 16 + __data_size) {
        .overlay_configure { */overlay_configure/*(.text .text.*) } :configure
        .overlay_settings { */overlay_settings/*(.text .text.*) } :settings
        .overlay_dialogs { */overlay_dialogs/*(.text .text.*) } :dialogs
        .overlay_configure_file { */overlay_configure_file/*(.text .text.*) } :configure_file
        .overlay_help { */overlay_help/*(.text .text.*) } :help
        .overlay_help_edit { */overlay_help_edit/*(.text .text.*) } :help_edit
    }
    __overlay_region_size = ALIGN(MAX(MAX(MAX(SIZEOF(.overlay_startup), SIZEOF(.overlay_configure)),
                                          MAX(SIZEOF(.overlay_settings), SIZEOF(.overlay_dialogs))),
                                      MAX(MAX(SIZEOF(.overlay_configure_file), SIZEOF(.overlay_help)),
                                          SIZEOF(.overlay_help_edit))), 16);
    __code_size = __overlay_region + __overlay_region_size;
    __code_paragraphs = (__code_size + 15) / 16;

    .data 0 : AT(__code_paragraphs * 16) {
        /* Offset 0 holds no object, so that no pointer to data equals a null
           pointer. */
        LONG(0) LONG(0) LONG(0) LONG(0)
        *(.rodata .rodata.*)
        *(.data .data.*)
        /* Where each group lies in the file (from the end of the header) and
           its length; make_exe fills in a check sum of its bytes. */
        . = ALIGN(4);
        overlay_groups = .;
        LONG(__overlay_region) SHORT(SIZEOF(.overlay_startup)) SHORT(0)
        LONG(LOADADDR(.overlay_configure)) SHORT(SIZEOF(.overlay_configure)) SHORT(0)
        LONG(LOADADDR(.overlay_settings)) SHORT(SIZEOF(.overlay_settings)) SHORT(0)
        LONG(LOADADDR(.overlay_dialogs)) SHORT(SIZEOF(.overlay_dialogs)) SHORT(0)
        LONG(LOADADDR(.overlay_configure_file)) SHORT(SIZEOF(.overlay_configure_file)) SHORT(0)
        LONG(LOADADDR(.overlay_help)) SHORT(SIZEOF(.overlay_help)) SHORT(0)
        LONG(LOADADDR(.overlay_help_edit)) SHORT(SIZEOF(.overlay_help_edit)) SHORT(0)
        overlay_groups_end = .;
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
/* Resident code calls into a group only through its stubs. (The data may
   refer to a group's code: the jump tables of its switches lie there.) */
NOCROSSREFS_TO(.overlay_startup .text)
NOCROSSREFS_TO(.overlay_configure .text)
NOCROSSREFS_TO(.overlay_settings .text)
NOCROSSREFS_TO(.overlay_dialogs .text)
NOCROSSREFS_TO(.overlay_configure_file .text)
NOCROSSREFS_TO(.overlay_help .text)
NOCROSSREFS_TO(.overlay_help_edit .text)
