#!/usr/bin/env bash
# The resident mode in tmux, beside the same shell under `script` (a relay
# that changes nothing): the panes show the same (capture-pane -e), the
# scrollback grows, the pane's title and mouse flag follow the shell, the
# shell's `stty -a` is the one under script, Backspace after a two-byte
# letter removes it whole, and a command choice runs while resident with the
# shell's screen back afterwards.
#
#   tests/e2e/tmux_resident_test.sh build/qdk tests/e2e/fixtures/actions.qdc
set -euo pipefail
qdk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixture=$(cd "$(dirname "$2")" && pwd)/$(basename "$2" .qdc)
work=$(mktemp -d /tmp/qdk-tmux-resident-XXXXXX)
socket=qdk-tmux-resident-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
    echo "tmux resident test: $*" >&2
    exit 1
}
t() { tmux -L "$socket" "$@"; }
pane() { t capture-pane -p -e -t "$1"; }
wait_for() {   # pane, text
    for _ in $(seq 100); do
        pane "$1" | grep -F -- "$2" >/dev/null && return 0
        sleep 0.05
    done
    fail "$1 never showed \"$2\": $(pane "$1")"
}
shell="env -i HOME=$work PATH=$PATH TERM=tmux-256color LC_ALL=C.UTF-8 SHELL=/bin/sh PS1='$ ' ENV="
t -f /dev/null new-session -d -s qdk -x 100 -y 30 -c "$work" "$shell '$qdk' '$fixture' /r"
t new-session -d -s plain -x 100 -y 30 -c "$work" "$shell script -q -c /bin/sh /dev/null"
t set-option -g history-limit 2000
wait_for qdk "Press return"
t send-keys -t qdk Enter
for session in qdk plain; do wait_for $session '$'; done

# The same bytes show the same in both panes, colours and UTF-8 included.
printf '\033[31mred \033[38;5;200mindexed \033[38;2;1;200;3mrgb\033[0m \033[1;3;4mbold\033[0m' >"$work/corpus"
printf ' \303\251 \342\234\223 \344\270\255\346\226\207 e\314\201\n' >>"$work/corpus"
for session in qdk plain; do
    t send-keys -t $session "clear; cat corpus; echo done" Enter
    wait_for $session done
done
sleep 0.3
[ "$(pane qdk)" = "$(pane plain)" ] || fail "the panes differ: $(diff <(pane qdk) <(pane plain) | cat -v)"

# The scrollback grows; title and mouse flag follow the shell.
t send-keys -t qdk "seq 100; printf '\\033]2;shell-title\\007\\033[?1000h'" Enter
wait_for qdk 100
sleep 0.3
[ "$(t display -p -t qdk '#{history_size}')" -gt 0 ] || fail "no scrollback"
[ "$(t display -p -t qdk '#{pane_title}')" = shell-title ] || fail "title $(t display -p -t qdk '#{pane_title}')"
[ "$(t display -p -t qdk '#{mouse_any_flag}')" = 1 ] || fail "no mouse mode"
t send-keys -t qdk "printf '\\033[?1000l'; clear" Enter

# The shell's terminal settings are the ones it has under script.
for session in qdk plain; do
    t send-keys -t $session "stty -a > stty.$session" Enter
done
sleep 0.5
# (stty breaks its lines at the terminal's width: the settings are compared.)
settings() { tr '\n' ' ' <"$work/stty.$1" | tr -s ' '; }
[ -s "$work/stty.qdk" ] && [ "$(settings qdk)" = "$(settings plain)" ] ||
    fail "stty differs: $(settings qdk) / $(settings plain)"

# Backspace after é removes both of its bytes.
t send-keys -t qdk "cat > typed" Enter
sleep 0.2
t send-keys -t qdk "aé" BSpace "b" Enter C-d
sleep 0.3
[ "$(od -An -tx1 "$work/typed" | tr -d ' \n')" = 61620a ] || fail "typed $(od -An -tx1 "$work/typed")"

# A command choice runs while resident; the shell's screen comes back.
t send-keys -t qdk "clear; echo before" Enter
wait_for qdk before
sleep 0.2
screen_before=$(pane qdk)
t send-keys -t qdk F10
wait_for qdk "Actions"
t send-keys -t qdk 1
wait_for qdk "List here"
t send-keys -t qdk 2
wait_for qdk "listed-here"
sleep 0.3
t send-keys -t qdk Enter
wait_for qdk "Actions"
t send-keys -t qdk Escape
for _ in $(seq 100); do pane qdk | grep -F Actions >/dev/null || break; sleep 0.05; done
sleep 0.3
[ "$(pane qdk)" = "$screen_before" ] || fail "the shell's screen is not back: $(diff <(pane qdk) <(echo "$screen_before") | cat -v)"
echo "tmux resident: panes equal to script's, scrollback, title, mouse, stty, Backspace after é, a command choice"
