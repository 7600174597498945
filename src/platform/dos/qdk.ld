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
   stored in the file after the loaded image. A group holds the code of its
   objects and the functions renamed .group_text.GROUP.* in objects that
   otherwise stay resident (see cmake/dos.cmake). The region is as large as
   the largest group. A program without groups has an empty region. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack of the pop-up and, once resident, of the interrupt handlers:
   the deepest path, configure mode down to a help edit from the pop-up,
   measured 4510 bytes from the top of the resident memory, the frames of
   the handler that started it included. About 600 bytes more are kept as a
   margin (tests/dos checks that at least 512 bytes stay unused on that
   path). Above it lies what start-up used when it went resident (measured
   about 800 bytes, the command line among them), which does not stay. */
POPUP_STACK_SIZE = 0x1400;
STARTUP_STACK_SIZE = 0x320;
STACK_SIZE = POPUP_STACK_SIZE + STARTUP_STACK_SIZE;

PHDRS {
    code PT_LOAD;
    data PT_LOAD;
    configure PT_LOAD;
    settings PT_LOAD;
    dialogs PT_LOAD;
    configure_file PT_LOAD;
    help PT_LOAD;
    help_edit PT_LOAD;
    configure_save PT_LOAD;
    code_capture PT_LOAD;
    help_file PT_LOAD;
    install PT_LOAD;
    utilities PT_LOAD;
}

SECTIONS {
    .text 0 : AT(0) {
        KEEP(*(.text.start))
        *(EXCLUDE_FILE(*/overlay_*/*) .text EXCLUDE_FILE(*/overlay_*/*) .text.*)
        /* What both the reading and the writing of a configure file call. */
        */overlay_configure_file/*(.text._Z19take_configure_namePKc .text._ZN4TextILt358EE11append_charEc)
        */overlay_configure_file/*(.text._Z12directory_ofPKcR4TextILt44EERS0_)
        */overlay_configure_file/*(.text._ZN12_GLOBAL__N_19names_fitEPKc)
        */overlay_configure_file/*(.text._ZN12_GLOBAL__N_116follow_directoryEPKc)
        */overlay_configure_file/*(.text._ZN12_GLOBAL__N_19named_keyEPKct .text._ZN12_GLOBAL__N_116part_starts_withEPKctS1_)
        /* What the help viewer asks of each line it reads. */
        */overlay_help_file/*(.text._Z14is_marker_linePKc .text._Z10marker_keyPKc)
        */overlay_help_file/*(.text._Z19is_marker_line_readRK8TextFilePKc)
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
        *(.group_text.startup.*)
    } :code
    OVERLAY __overlay_region : NOCROSSREFS AT(__code_paragraphs * 16 + __data_size) {
        /* Writing a configure file, out of the configure file's group. */
        .overlay_configure_save {
            */overlay_configure_file/*(.text._Z14save_configurePKc .text._Z15encode_key_codeRK7KeyCode)
            */overlay_configure_file/*(.text._Z21begin_configure_writePKcR4TextILt88EE)
            */overlay_configure_file/*(.text._Z22finish_configure_writeRK4TextILt88EE)
            */overlay_configure_file/*(.text._ZN12_GLOBAL__N_112write_choiceEii)
            */overlay_configure_file/*(.text._ZN12_GLOBAL__N_113write_settingEiPKciiS1_)
            */overlay_configure_file/*(.text._ZN12_GLOBAL__N_112write_numberEiPKcii)
        } :configure_save
        .overlay_configure { */overlay_configure/*(.text .text.*) *(.group_text.configure.*) } :configure
        .overlay_settings { */overlay_settings/*(.text .text.*) *(.group_text.settings.*) } :settings
        .overlay_dialogs { */overlay_dialogs/*(.text .text.*) *(.group_text.dialogs.*) } :dialogs
        .overlay_configure_file { */overlay_configure_file/*(.text .text.*) *(.group_text.configure_file.*) } :configure_file
        .overlay_help { */overlay_help/*(.text .text.*) *(.group_text.help.*) } :help
        .overlay_help_edit { */overlay_help_edit/*(.text .text.*) *(.group_text.help_edit.*) } :help_edit
        .overlay_code_capture { */overlay_code_capture/*(.text .text.*) *(.group_text.code_capture.*) } :code_capture
        .overlay_help_file { */overlay_help_file/*(.text .text.*) *(.group_text.help_file.*) } :help_file
        .overlay_install { *(.group_text.install.*) } :install
        .overlay_utilities { */overlay_utilities/*(.text .text.*) *(.group_text.utilities.*) } :utilities
    }
    __overlay_region_size = ALIGN(MAX(MAX(MAX(MAX(SIZEOF(.overlay_configure_save), SIZEOF(.overlay_code_capture)),
                                              MAX(SIZEOF(.overlay_help_file), SIZEOF(.overlay_install))),
                                          SIZEOF(.overlay_utilities)), MAX(MAX(MAX(SIZEOF(.overlay_startup), SIZEOF(.overlay_configure)),
                                          MAX(SIZEOF(.overlay_settings), SIZEOF(.overlay_dialogs))),
                                      MAX(MAX(SIZEOF(.overlay_configure_file), SIZEOF(.overlay_help)),
                                          SIZEOF(.overlay_help_edit)))), 16);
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
        LONG(LOADADDR(.overlay_configure_save)) SHORT(SIZEOF(.overlay_configure_save)) SHORT(0)
        LONG(LOADADDR(.overlay_code_capture)) SHORT(SIZEOF(.overlay_code_capture)) SHORT(0)
        LONG(LOADADDR(.overlay_help_file)) SHORT(SIZEOF(.overlay_help_file)) SHORT(0)
        LONG(LOADADDR(.overlay_install)) SHORT(SIZEOF(.overlay_install)) SHORT(0)
        LONG(LOADADDR(.overlay_utilities)) SHORT(SIZEOF(.overlay_utilities)) SHORT(0)
        overlay_groups_end = .;
        /* Constructors of globals would need start-up code that nobody runs. */
        __init_array_start = .;
        *(.init_array .init_array.* .ctors .ctors.*)
        __init_array_end = .;
        . = ALIGN(16);
    } :data
    __data_size = SIZEOF(.data);

    __bss_start = .;
    /* Buffers that are never in use at the same time share room: the file
       lister's names (only while the list shows, when no file is written and
       no configure file read), the buffer of the file being written, and the
       configure file reader's two lines (only while a line is taken apart).
       A change that writes a file while the list shows, or reads a configure
       file while one is written, must end this sharing. */
    __shared = .;
    .shared_listed __shared (NOLOAD) : { *(.bss._ZN12_GLOBAL__N_16listedE) } :NONE
    .shared_output __shared (NOLOAD) : { *(.bss._ZN12_GLOBAL__N_113output_bufferE) } :NONE
    .shared_reader __shared (NOLOAD) : {
        *(.bss._ZN12_GLOBAL__N_18key_textE) *(.bss._ZN12_GLOBAL__N_111upper_valueE)
    } :NONE
    . = __shared + MAX(MAX(SIZEOF(.shared_listed), SIZEOF(.shared_output)), SIZEOF(.shared_reader));

    .bss (NOLOAD) : {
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
    __startup_stack_size = STARTUP_STACK_SIZE;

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
NOCROSSREFS_TO(.overlay_configure_save .text)
NOCROSSREFS_TO(.overlay_code_capture .text)
NOCROSSREFS_TO(.overlay_help_file .text)
NOCROSSREFS_TO(.overlay_install .text)
NOCROSSREFS_TO(.overlay_utilities .text)
