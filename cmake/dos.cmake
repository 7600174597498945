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
    -DQDK_REAL_MODE -I${CMAKE_SOURCE_DIR}/src)

# The host tool that writes the executable's header and prints the sizes.
add_executable(qdk_make_exe ${CMAKE_SOURCE_DIR}/src/platform/dos/tools/make_exe.cpp)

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

# Builds the DOS program exe_name (in build/dos) from the DOS platform layer
# and the given sources, under the target name target. The platform and core
# objects several programs share are compiled once, by qdk_dos_objects, which
# each program waits for: two programs compiling the same object at once
# would write it while the other links it.
function(add_dos_program target exe_name)
    set(objects)
    foreach(source ${DOS_PLATFORM_SOURCES} ${ARGN})
        if(source IN_LIST DOS_SHARED_SOURCES)
            dos_object_path(${source} object)
        else()
            dos_object(${source} object)
        endif()
        list(APPEND objects ${object})
    endforeach()
    set(elf ${DOS_OUTPUT_DIR}/${target}.elf)
    set(exe ${DOS_OUTPUT_DIR}/${exe_name})
    add_custom_command(
        OUTPUT ${exe}
        COMMAND ld -m elf_i386 -nostdlib --gc-sections -T ${DOS_LINKER_SCRIPT}
                -Map=${DOS_OUTPUT_DIR}/${target}.map -o ${elf} ${objects}
        COMMAND qdk_make_exe ${elf} ${exe}
        DEPENDS ${objects} ${DOS_LINKER_SCRIPT} qdk_make_exe
        COMMENT "Linking ${exe_name}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${exe})
    add_dependencies(${target} qdk_dos_objects)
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

add_dos_program(qdk_dos QDK.EXE ${DOS_CORE_SOURCES})
