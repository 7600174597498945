#!/usr/bin/env bash
# Prepares one overlay group of the DOS program: code that is not kept in
# memory but read into the overlay region when it is called.
#
#   overlay_group.sh NUMBER DIRECTORY STUBS.S [-m OTHER FUNCTION]... OBJECT...
#
# With -m, FUNCTION's stub names group OTHER instead (qdk.ld puts its
# section there); OTHER "resident" makes the stub a plain jump, for a
# function qdk.ld keeps in the resident code.
#
# Every global function the objects define is renamed NAME.overlay in copies
# of the objects written to DIRECTORY, so that calls inside the group stay
# direct; STUBS.S gets a stub under the old name for each, which has the
# group read in (overlays.S) and goes on to the function. Calls from outside
# the group thus reach the stubs.
set -euo pipefail
number=$1 directory=$2 stubs=$3
shift 3
declare -A moved
while [ "${1:-}" = "-m" ]; do
    moved[$3]=$2
    shift 3
done
mkdir -p "$directory"
names=$(nm --defined-only --extern-only "$@" | awk '$2 == "T" { print $3 }' | sort -u)
# Inline and template functions (weak) each object may carry: the group
# keeps copies of its own, under names no other group or resident object uses.
shared=$(nm --defined-only --extern-only "$@" | awk '$2 == "W" { print $3 }' | sort -u)
renames=$directory/renames.txt
: >"$renames"
for name in $names; do echo "$name $name.overlay" >>"$renames"; done
for name in $shared; do echo "$name $name.group$number" >>"$renames"; done
for object in "$@"; do
    objcopy --redefine-syms="$renames" "$object" "$directory/$(basename "$object")"
done
{
    echo "// Made by overlay_group.sh: the stubs of overlay group $number."
    echo "        .code16"
    for name in $names; do
        echo "        .section .overlay_stub.$name, \"ax\", @progbits"
        echo "        .globl $name"
        echo "$name:"
        if [ "${moved[$name]:-}" = resident ]; then
            echo "        jmp     $name.overlay"
            continue
        fi
        echo "        movw    \$$name.overlay, %cx"
        echo "        movb    \$${moved[$name]:-$number}, %dl"
        echo "        jmp     overlay_enter"
    done
    echo "        .section .note.GNU-stack, \"\", @progbits"
} >"$stubs"
