#!/usr/bin/env bash
# The installation as a user gets it: installed into a temporary prefix, the
# program started from elsewhere in an 80 x 25 tmux window opens the demo and
# names the help file it found in the share directory; the Debian package
# holds the program, its help file and its manual page, and depends on the
# libraries the program links. After scripts/run-demo alone the install
# holds the same.
#
#   tests/install/install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/qdk-install-XXXXXX)
socket=qdk-install-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
    echo "install test: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share/quilldeskkit
for file in bin/qdk share/quilldeskkit/qd.qdh share/quilldeskkit/samples/demo.qdc \
    share/quilldeskkit/dos/QDK.EXE share/man/man1/qdk.1.gz; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
gzip -dc "$prefix/share/man/man1/qdk.1.gz" | grep '^\.SH ENVIRONMENT' >/dev/null || fail "manual page"

# The installed program finds its own help file in the share directory.
"$prefix/bin/qdk" --help | grep -xF "The program's own help file: $share/qd.qdh" >/dev/null ||
    fail "qdk --help does not name $share/qd.qdh: $("$prefix/bin/qdk" --help | tail -2)"

# Started from another directory, it opens the demo and ends normally.
mkdir "$work/home"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work/home" \
    "TERM=xterm-256color LC_ALL=C.UTF-8 '$prefix/bin/qdk' '$share/samples/demo.qdc'; echo \$? > '$work/exit'; sleep 30"
wait_for() {
    for _ in $(seq 100); do
        tmux -L "$socket" capture-pane -p | grep -F "$1" >/dev/null && return 0
        sleep 0.05
    done
    fail "never showed \"$1\": $(tmux -L "$socket" capture-pane -p)"
}
wait_for "Press Return"
tmux -L "$socket" send-keys Enter
wait_for "Linux Desk"
tmux -L "$socket" send-keys Escape
wait_for "Will quit"
tmux -L "$socket" send-keys q
for _ in $(seq 100); do [ -s "$work/exit" ] && break; sleep 0.05; done
[ "$(cat "$work/exit" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/exit" 2>/dev/null)"

# The Debian package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for file in ./usr/bin/qdk ./usr/share/quilldeskkit/qd.qdh ./usr/share/man/man1/qdk.1.gz \
    ./usr/share/quilldeskkit/samples/demo.qdc ./usr/share/quilldeskkit/dos/QDK.EXE \
    ./usr/share/doc/quilldeskkit/copyright; do
    grep -xF "$file" "$work/contents" >/dev/null || fail "$file not in the package"
done
# Every shared library the program needs comes from a package it depends on.
# The licence, in the form Debian reads it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quilldeskkit/copyright >"$work/copyright"
grep -qx 'License: Expat' "$work/copyright" && grep -q 'Copyright: .* the quillDeskKit developers' "$work/copyright" ||
    fail "the package's copyright file: $(head -8 "$work/copyright")"
depends=$(dpkg-deb -f "$deb" Depends)
for library in $(objdump -p "$prefix/bin/qdk" | awk '/NEEDED/ {print $2}'); do
    path=$(ldconfig -p | awk -v name="$library" '$1 == name && !found {print $NF; found = 1}')
    # With /lib a link to /usr/lib, dpkg may know the file under either name.
    package=$({ dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path"; } | awk -F: 'NR == 1 {print $1}')
    [[ ", $depends," =~ ", $package"[\ ,] ]] || fail "$library is in $package, not among: $depends"
done

# scripts/run-demo alone installs the build's packages, not the tests', and
# builds everything the install takes.
source=$(cd "$(dirname "$0")/../.." && pwd)
build_packages=$("$source/scripts/setup-debian" --list build)
for package in cmake g++ pkg-config libncurses-dev libvterm-dev; do
    grep -qxF "$package" <<<"$build_packages" || fail "the build needs $package"
done
for package in libgtest-dev tmux dosbox xvfb clang; do
    grep -qxF "$package" <<<"$build_packages" && fail "$package is for the tests, not the build"
done
QDK_BUILD_DIR=$work/demo-build "$source/scripts/run-demo" --build-only >"$work/demo.log" 2>&1 ||
    fail "run-demo: $(tail -5 "$work/demo.log")"
cmake --install "$work/demo-build" --prefix "$work/demo-prefix" >"$work/demo-install.log" 2>&1 ||
    fail "install after run-demo: $(tail -3 "$work/demo-install.log")"
for file in bin/qdk share/quilldeskkit/qd.qdh share/quilldeskkit/dos/QDK.EXE share/man/man1/qdk.1.gz \
    share/doc/quilldeskkit/copyright; do
    [ -f "$work/demo-prefix/$file" ] || fail "not installed after run-demo: $file"
done

echo "installed and packaged: $(basename "$deb"), depends on $depends"
