#!/bin/sh
# What `make demo` runs once the example host and xmptemporal are built: the host composes a
# document of three levels with the library, then the tool reads it.
#
#   sh examples/demo.sh BUILD_DIR
set -e
build=${1:?usage: demo.sh BUILD_DIR}
tool=$build/tools/xmptemporal/xmptemporal
composed=$build/composed.xmp

step() {
    printf '\n== %s\n' "$1"
}
# Shows the command as a user types it, then runs the built tool.
xmptemporal() {
    printf '$ xmptemporal %s\n' "$*"
    "$tool" "$@"
}

step "The example host (examples/demo.cpp) composes a sequence with AddIngredientXMPTemporal"
"$build/examples/ttx_demo" "$composed"

step "Who holds whom: the scene holds the interview, played backwards"
printf '(xmptemporal here is %s)\n' "$tool"
xmptemporal ingredients --format table "$composed"

step "The markers seen from 8 s to 32 s, through the scene at half speed and the reversed interview"
xmptemporal collect --format table --start 8 --duration 24 --options default,normalize-reversed \
    "$composed"
echo "(normalize-reversed lists the reversed markers from their earlier end; the reversed level"
echo " itself is listed from the end of its stretch back to its start: 21 s to 9 s.)"

step "Chapters of a flat document, for a video site"
xmptemporal tracks --format chapters --track Chapters samples/flat-two-tracks.xmp

step "The library's general self-test (its full report is in $build/selftest-general.txt)"
printf '$ xmptemporal selftest general | tail -n 1\n'
status=0
"$tool" selftest general > "$build/selftest-general.txt" || status=$?
tail -n 1 "$build/selftest-general.txt"

step "A picture of the composition: what the collect table above says, at a glance"
xmptemporal draw "$composed" -o "$build/composed.html"
"$tool" draw "$composed" -o "$build/composed.svg" 2> /dev/null
echo "(open $build/composed.html in a browser, with zoom and a time cursor, or"
echo " $build/composed.svg in any SVG viewer)"
exit $status
