#!/usr/bin/env bash
# build/qdk in tmux as a new user meets it: a pane of 80 x 23 (a 24-line
# window less tmux's status line; tmux takes no request to grow) shows the
# start box and the first menu whole through the view; a pane too small even
# for the menu says what it needs; a paste of "qqq" into the first menu does
# nothing; with LANG=C the boxes are drawn with the terminal's line
# characters, without a byte beyond ASCII.
#
#   tests/e2e/tmux_test.sh build/qdk
set -euo pipefail
qdk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d /tmp/qdk-tmux-XXXXXX)
socket=
sessions=0
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
    echo "tmux test: $*" >&2
    exit 1
}
screen() { tmux -L "$socket" capture-pane -p -e; }
text() { tmux -L "$socket" capture-pane -p; }
wait_for() {
    for _ in $(seq 100); do
        screen | grep -F "$1" >/dev/null && return 0
        sleep 0.05
    done
    fail "never showed \"$1\": $(screen)"
}
start() {   # rows, then the environment settings; each run on a server of its own
    local rows=$1
    shift
    [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null || true
    sessions=$((sessions + 1))
    socket=qdk-tmux-$$-$sessions
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y "$rows" -c "$work" \
        "env $* '$qdk'; echo \$? > '$work/exit'; sleep 30"
}

start 23 LC_ALL=C.UTF-8
wait_for "Press Return (NON-TSR MODE)"
tmux -L "$socket" send-keys Enter
wait_for "Menu Name"
# The whole menu: its top and bottom lines, each with both corners.
text | grep -E '╔═+Menu Name═+╗' >/dev/null || fail "no top of the menu: $(text)"
text | grep -E '╚═+quillDeskKit v1.0═+╝' >/dev/null || fail "no bottom of the menu: $(text)"
tmux -L "$socket" resize-window -y 12
wait_for "needs 25 x 15, now 80 x 12"
tmux -L "$socket" resize-window -y 23
wait_for "Menu Name"
tmux -L "$socket" set-buffer qqq
tmux -L "$socket" paste-buffer -p
sleep 0.4
screen | grep -F "Menu Name" >/dev/null || fail "the paste closed the menu: $(screen)"
screen | grep -F "Will quit" >/dev/null && fail "the paste opened the quit dialog"
[ -e "$work/exit" ] && fail "the paste ended the program"
tmux -L "$socket" send-keys Escape
wait_for "Will quit"
tmux -L "$socket" send-keys q
for _ in $(seq 100); do [ -s "$work/exit" ] && break; sleep 0.05; done
[ "$(cat "$work/exit" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/exit" 2>/dev/null)"

rm -f "$work/exit"
start 25 LANG=C LC_ALL=
wait_for "Press Return"
# The top line of the start box: the line set (SO) and its letters.
screen | grep -F $'\x0elqqq' >/dev/null || fail "no line characters: $(screen | cat -v)"
if screen | LC_ALL=C grep '[^[:print:][:space:][:cntrl:]]' >/dev/null; then
    fail "bytes beyond ASCII: $(screen | cat -v)"
fi
echo "tmux: start and menu at 80 x 23, note at 80 x 12, paste ignored by the menu, line characters under LANG=C"
