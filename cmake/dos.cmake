# The real-mode DOS build: the core and src/platform/dos compiled again with
# the system g++ for 16-bit real mode, linked by ld with our linker script and
# turned into build/dos/QDK.EXE by a small host tool that writes the MZ header.

set(DOS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/dos)
file(MAKE_DIRECTORY ${DOS_OUTPUT_DIR}/objects)
set(DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/src/platform/dos/qdk.ld)
set(DOS_COMPILE_FLAGS
    -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -nostdinc++ -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
    -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections -Wall -Wextra
    -fomit-frame-pointer -DQDK_REAL_MODE -I${CMAKE_SOURCE_DIR}/src)
# -fomit-frame-pointer: the 32-bit code g++ makes for real mode keeps EBP as a
# frame pointer otherwise (even at -Os); without it the code is 1.2 KB
# smaller and every frame 4 bytes shorter. Nothing of ours walks frames.

# The host tool that writes the executable's header and prints the sizes.
add_executable(qdk_make_exe ${CMAKE_SOURCE_DIR}/src/platform/dos/tools/make_exe.cpp)
target_include_directories(qdk_make_exe PRIVATE ${CMAKE_SOURCE_DIR}/src)

# The object file of a source in the DOS build.
function(dos_object_path source out_variable)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" name ${relative})
    set(${out_variable} ${DOS_OUTPUT_DIR}/objects/${name}.o PARENT_SCOPE)
endfunction()

# Compiles one source (.cpp or .S) for real mode; sets out_variable to the object.
function(dos_object source out_variable)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    dos_object_path(${source} object)
    add_custom_command(
        OUTPUT ${object}
        COMMAND ${CMAKE_CXX_COMPILER} ${DOS_COMPILE_FLAGS} -MD -MF ${object}.d -c ${source}
                -o ${object}
        DEPENDS ${source}
        DEPFILE ${object}.d
        COMMENT "Compiling ${relative} for DOS"
        VERBATIM)
    set(${out_variable} ${object} PARENT_SCOPE)
endfunction()

# Links the DOS program exe_name (in build/dos) from objects, under the
# target name target.
function(link_dos_program target exe_name)
    set(elf ${DOS_OUTPUT_DIR}/${target}.elf)
    set(exe ${DOS_OUTPUT_DIR}/${exe_name})
    add_custom_command(
        OUTPUT ${exe}
        COMMAND ld -m elf_i386 -nostdlib --gc-sections -T ${DOS_LINKER_SCRIPT}
                -Map=${DOS_OUTPUT_DIR}/${target}.map -o ${elf} ${ARGN}
        COMMAND qdk_make_exe ${elf} ${exe}
        DEPENDS ${ARGN} ${DOS_LINKER_SCRIPT} qdk_make_exe
        COMMENT "Linking ${exe_name}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${exe})
    add_dependencies(${target} qdk_dos_objects)
endfunction()

# The objects of the DOS platform layer and the given sources. The platform
# and core objects several programs share are compiled once, by
# qdk_dos_objects, which each program waits for: two programs compiling the
# same object at once would write it while the other links it.
function(dos_objects out_variable)
    set(objects)
    foreach(source ${DOS_PLATFORM_SOURCES} ${ARGN})
        if(source IN_LIST DOS_SHARED_SOURCES)
            dos_object_path(${source} object)
        else()
            dos_object(${source} object)
        endif()
        list(APPEND objects ${object})
    endforeach()
    set(${out_variable} ${objects} PARENT_SCOPE)
endfunction()

# Builds the DOS program exe_name from the DOS platform layer and the given
# sources, under the target name target.
function(add_dos_program target exe_name)
    dos_objects(objects ${ARGN})
    link_dos_program(${target} ${exe_name} ${objects})
endfunction()

file(GLOB DOS_PLATFORM_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/platform/dos/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/dos/*.S
     ${CMAKE_SOURCE_DIR}/src/platform/common/*.cpp)
file(GLOB_RECURSE DOS_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER DOS_CORE_SOURCES EXCLUDE REGEX "/src/platform/")

set(DOS_SHARED_SOURCES ${DOS_PLATFORM_SOURCES} ${DOS_CORE_SOURCES})
set(DOS_SHARED_OBJECTS)
foreach(source ${DOS_SHARED_SOURCES})
    dos_object(${source} object)
    list(APPEND DOS_SHARED_OBJECTS ${object})
endforeach()
add_custom_target(qdk_dos_objects DEPENDS ${DOS_SHARED_OBJECTS})

# QDK.EXE keeps the code of start-up, configure mode, the file utilities and
# help (and the hot key dialog) out of memory while it is resident: each group below is read into
# the overlay region of qdk.ld when it is called, so the region is as large
# as the largest group (the configure file's reading and writing). A group
# holds code that calls itself a lot; the calls between groups are few and
# follow a person's keys (a screen of configure mode asking for a help
# screen, a dialog loading a configure file, a help file written after a
# configure file).
set(DOS_OVERLAY_GROUPS startup configure settings dialogs configure_file help help_edit configure_save
    code_capture help_file install utilities)
set(DOS_OVERLAY_startup src/startup/program.cpp)
# Going resident: functions of the resident core and the platform (below).
set(DOS_OVERLAY_install)
set(DOS_OVERLAY_configure src/configure/configure_mode.cpp src/configure/configure_common.cpp
    src/menu/hot_key.cpp)
set(DOS_OVERLAY_settings src/configure/choice_settings.cpp)
set(DOS_OVERLAY_code_capture src/configure/code_capture.cpp)
set(DOS_OVERLAY_dialogs src/configure/file_dialogs.cpp)
set(DOS_OVERLAY_utilities src/configure/utilities.cpp)
set(DOS_OVERLAY_configure_file src/files/configure_file.cpp src/configure/save_and_load.cpp)
set(DOS_OVERLAY_help src/help/help_viewer.cpp)
# The help file's index, creation and opening, and re-indexing with its boxes;
# the tests the viewer makes of each line it reads stay resident.
set(DOS_OVERLAY_help_file src/files/help_file.cpp src/help/help_index.cpp)
set(DOS_OVERLAY_MOVED_help_file resident _Z14is_marker_linePKc resident _Z10marker_keyPKc
    resident _Z19is_marker_line_readRK8TextFilePKc)
set(DOS_OVERLAY_help_edit src/help/help_editing.cpp)
# Writing a configure file: functions of configure_file.cpp and
# save_and_load.cpp that qdk.ld puts into a group of their own (their stubs
# name it).
set(DOS_OVERLAY_configure_save)
set(DOS_OVERLAY_MOVED_configure_file configure_save _Z14save_configurePKc configure_save _Z15encode_key_codeRK7KeyCode
    configure_save _Z21begin_configure_writePKcR4TextILt88EE configure_save _Z22finish_configure_writeRK4TextILt88EE)

set(QDK_RESIDENT_SOURCES ${DOS_CORE_SOURCES})
set(QDK_OVERLAY_OBJECTS)
set(group_number 0)
foreach(group ${DOS_OVERLAY_GROUPS})
    set(group_directory ${DOS_OUTPUT_DIR}/overlay_${group})
    set(group_objects)
    set(renamed_objects)
    foreach(relative ${DOS_OVERLAY_${group}})
        set(source ${CMAKE_SOURCE_DIR}/${relative})
        list(REMOVE_ITEM QDK_RESIDENT_SOURCES ${source})
        dos_object_path(${source} object)
        list(APPEND group_objects ${object})
        get_filename_component(object_name ${object} NAME)
        list(APPEND renamed_objects ${group_directory}/${object_name})
    endforeach()
    set(moves)
    set(moved ${DOS_OVERLAY_MOVED_${group}})
    while(moved)
        list(POP_FRONT moved other function)
        if(NOT other STREQUAL resident)
            list(FIND DOS_OVERLAY_GROUPS ${other} other)
        endif()
        list(APPEND moves -m ${other} ${function})
    endwhile()
    if(NOT group_objects)
        math(EXPR group_number "${group_number} + 1")
        continue()
    endif()
    set(stubs ${DOS_OUTPUT_DIR}/overlay_stubs_${group}.S)
    add_custom_command(
        OUTPUT ${renamed_objects} ${stubs}
        COMMAND ${CMAKE_SOURCE_DIR}/src/platform/dos/tools/overlay_group.sh ${group_number}
                ${group_directory} ${stubs} ${moves} ${group_objects}
        DEPENDS ${group_objects} ${CMAKE_SOURCE_DIR}/src/platform/dos/tools/overlay_group.sh
                ${CMAKE_CURRENT_LIST_FILE}
        COMMENT "Overlay group ${group} of QDK.EXE"
        VERBATIM)
    dos_object(${stubs} stubs_object)
    list(APPEND QDK_OVERLAY_OBJECTS ${renamed_objects} ${stubs_object})
    math(EXPR group_number "${group_number} + 1")
endforeach()
# Functions that only one group runs (start-up above all), in objects that
# stay resident otherwise: in QDK.EXE's copies of those objects their
# sections are renamed .group_text.GROUP.NAME, and qdk.ld puts them into
# that group. Each entry: a source, then GROUP:FUNCTION items; an item
# ending in "+" is called from other groups: it is renamed NAME.overlay and
# gets a stub, as the functions of the groups above.
set(QDK_GROUP_FUNCTIONS
    "src/resident/resident.cpp install:_Z16install_residentv+ install:_Z17is_already_loadedv+ install:_Z16resident_startupPFvvE+"
    "src/model/model.cpp startup:_Z10init_modelv startup:_Z19default_option_nameiPct startup:_Z19default_choice_nameiiPct"
    "src/platform/dos/interrupts.cpp install:_Z15interrupt_entryPFvvE install:_Z16own_data_addressPKvt"
    "src/platform/dos/dos.cpp install:_Z17busy_flag_addressv install:_Z18first_memory_blockv install:_Z13stay_residentth"
    "src/screen/screen.cpp startup:_Z19record_start_cursorv"
    "src/platform/common/dos_paths.cpp startup:_Z19search_command_pathPKcPct startup:_ZN12_GLOBAL__N_19exists_atEPKcS1_Pc"
    "src/platform/dos/start.cpp startup:dos_main"
    "src/platform/dos/overlays.cpp startup:_Z17note_program_pathv startup:_Z23set_missing_code_reportPFvPKcS0_E install:_Z22xms_block_for_overlaysv install:_Z19leave_overlay_callsv"
    "src/files/text_file.cpp help_edit:_Z15copy_text_bytesR8TextFileS0_j"
    "src/screen/prompt.cpp help_edit:_Z8mid_textPKcii"
    "src/platform/dos/files.cpp dialogs:_Z9find_nextP9FoundFile"
    "src/platform/dos/bios.cpp code_capture:_Z11shift_statev")
dos_objects(QDK_RESIDENT_OBJECTS ${QDK_RESIDENT_SOURCES})
set(group_stubs "// Made by cmake/dos.cmake: the stubs of functions moved into a group.\n        .code16\n")
foreach(entry ${QDK_GROUP_FUNCTIONS})
    separate_arguments(items UNIX_COMMAND "${entry}")
    list(POP_FRONT items relative)
    dos_object_path(${CMAKE_SOURCE_DIR}/${relative} object)
    get_filename_component(object_name ${object} NAME)
    set(copy ${DOS_OUTPUT_DIR}/qdk_group_functions/${object_name})
    set(renames)
    foreach(item ${items})
        string(REPLACE ":" ";" parts ${item})
        list(GET parts 0 group)
        list(GET parts 1 function)
        if(function MATCHES "\\+$")
            string(REGEX REPLACE "\\+$" "" function ${function})
            list(FIND DOS_OVERLAY_GROUPS ${group} number)
            list(APPEND renames --redefine-sym ${function}=${function}.overlay)
            string(APPEND group_stubs "        .section .overlay_stub.${function}, \"ax\", @progbits\n"
                   "        .globl ${function}\n${function}:\n        movw    $${function}.overlay, %cx\n"
                   "        movb    $${number}, %dl\n        jmp     overlay_enter\n")
        endif()
        list(APPEND renames --rename-section .text.${function}=.group_text.${group}.${function})
    endforeach()
    add_custom_command(
        OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DOS_OUTPUT_DIR}/qdk_group_functions
        COMMAND objcopy ${renames} ${object} ${copy}
        DEPENDS ${object}
        COMMENT "Group functions of ${object_name} for QDK.EXE"
        VERBATIM)
    list(TRANSFORM QDK_RESIDENT_OBJECTS REPLACE "^${object}$" ${copy})
endforeach()
string(APPEND group_stubs "        .section .note.GNU-stack, \"\", @progbits\n")
file(CONFIGURE OUTPUT ${DOS_OUTPUT_DIR}/qdk_group_stubs.S CONTENT "${group_stubs}" @ONLY)
dos_object(${DOS_OUTPUT_DIR}/qdk_group_stubs.S group_stubs_object)
list(APPEND QDK_OVERLAY_OBJECTS ${group_stubs_object})
link_dos_program(qdk_dos QDK.EXE ${QDK_RESIDENT_OBJECTS} ${QDK_OVERLAY_OBJECTS})
