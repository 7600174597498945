#!/usr/bin/env bash
# Starts an X server of its own (Xvfb), DOSBox with a window on it, and each
# time the program waits for a key (its journal has grown by one screen) sends
# the next real key event into the window with xdotool. Ends when DOSBox ends.
#   send_real_keys.sh FOLDER CONFIG [KEY...]
# KEYs are xdotool key names, Return Escape q when none are given. A key
# written +KEY is sent two seconds after the one before it, without waiting for
# a screen: for a program that still waits in the read the pop-up came over,
# or for the DOSBox prompt. "+KEY KEY ..." sends several, one after another.
set -u
folder=$1 config=$2
shift 2
keys=("$@")
[ ${#keys[@]} -gt 0 ] || keys=(Return Escape q)
entry_bytes=4004
journal=$folder/JOURNAL.BIN

# Starts Xvfb and DOSBox on it and sets window to DOSBox's window. Xvfb picks
# a free display itself and names it on a pipe once it listens, so nothing
# races for a display number. DOSBox must use that display (without one it
# would fall back to drawing text into its log, out of reach of any key).
# False when DOSBox could not open the display: it then ended before its
# first command, and a new display is tried.
start_dosbox() {
    exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>>"$folder/xvfb-server.log")
    xvfb=$!
    read -r -t 30 number <&3 || { echo "Xvfb did not start"; exit 1; }
    export DISPLAY=:$number
    echo "display $DISPLAY"
    for _ in $(seq 100); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy dosbox -conf "$config" -noconsole >"$folder/dosbox.log" 2>&1 &
    dosbox=$!
    window=""
    for _ in $(seq 600); do   # up to a minute: DOSBox starts slowly on a loaded machine
        window=$(xdotool search --class dosbox 2>/dev/null | head -1)
        [ -n "$window" ] && return 0
        kill -0 $dosbox 2>/dev/null || break
        sleep 0.1
    done
    kill -0 $dosbox 2>/dev/null && return 0   # no window within the minute
    if grep -q "Can't init SDL" "$folder/dosbox.log"; then
        kill $xvfb 2>/dev/null
        return 1
    fi
    return 0
}
trap 'kill $xvfb 2>/dev/null' EXIT
for attempt in 1 2 3; do
    start_dosbox && break
    echo "DOSBox could not open display $DISPLAY (attempt $attempt)"
done

# Waits (at most 30 s) until the journal holds $1 screens.
wait_for_screens() {
    for _ in $(seq 300); do
        size=$(stat -c %s "$journal" 2>/dev/null || echo 0)
        [ "$size" -ge $(($1 * entry_bytes)) ] && return 0
        kill -0 $dosbox 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

status=0
if [ -z "$window" ]; then
    echo "no DOSBox window"
    status=1
else
    count=1
    for key in "${keys[@]}"; do
        if [ "${key:0:1}" = "+" ]; then
            sleep 2
            # shellcheck disable=SC2086 # several keys, split at blanks
            xdotool key --window "$window" ${key:1}
            continue
        fi
        if ! wait_for_screens $count; then
            echo "the program did not wait for key $count ($key)"
            status=1
            break
        fi
        xdotool key --window "$window" "$key"
        count=$((count + 1))
    done
fi
[ $status -eq 0 ] || kill $dosbox 2>/dev/null
wait $dosbox
dosbox_status=$?
[ $dosbox_status -eq 0 ] || { echo "DOSBox ended with status $dosbox_status"; status=1; }
exit $status
