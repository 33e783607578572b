#!/bin/sh
# Builds the README's host from its two blocks (main.cpp, CMakeLists.txt) against an installed
# tree and runs it where it cannot write, then where it can: the host must say why it
# failed and exit 1, then list its chapter.
#
#   sh tests/support/readme-host.sh PREFIX WORK_DIR
set -eu
prefix=${1:?usage: readme-host.sh PREFIX WORK_DIR}
work=${2:?usage: readme-host.sh PREFIX WORK_DIR}
readme=$(dirname "$0")/../../README.md
host=$work/clip-markers
mkdir -p "$host"
# The first cpp block and the first cmake block under "### A host".
block() {
    awk -v lang="$1" '
        /^### A host/ { inside = 1; next }
        inside && /^##/ { exit }
        inside && !taken && $0 == "```" lang { copying = 1; next }
        copying && /^```/ { copying = 0; taken = 1; next }
        copying { print }' "$readme"
}
block cpp >"$host/main.cpp"
block cmake >"$host/CMakeLists.txt"
[ -s "$host/main.cpp" ] && [ -s "$host/CMakeLists.txt" ] || {
    echo "readme-host.sh: the README's host blocks were not found" >&2
    exit 1
}
cmake -S "$host" -B "$host/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$host/build" >/dev/null
exe=$(cd "$host/build" && pwd)/clip-markers

# A folder named clip.xmp stands where the host writes: the write fails, even for root.
mkdir -p "$work/blocked/clip.xmp" "$work/writable"
if (cd "$work/blocked" && "$exe") 2>"$work/error.txt"; then
    echo "readme-host.sh: the host succeeded where it cannot write" >&2
    exit 1
fi
grep -q '^clip-markers: ' "$work/error.txt" || {
    echo "readme-host.sh: the host failed without its message:" >&2
    cat "$work/error.txt" >&2
    exit 1
}
out=$(cd "$work/writable" && "$exe")
[ "$out" = "Intro at 0.000 s" ] || {
    echo "readme-host.sh: the host printed '$out'" >&2
    exit 1
}
echo "README host: built, said why it could not write, listed its chapter"
