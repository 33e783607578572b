#!/bin/sh
# Lists the tests that CTest ran in BUILD_DIR and that skipped, each with the reason it gave
# (CTest counts them as passed and keeps their output only in its log).
#
#   sh tests/support/report-skips.sh BUILD_DIR
log=${1:?usage: report-skips.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk -v build="$1" '
    / Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); reason = ""; inside = 0; next }
    /: Skipped$/ { inside = 1; next }
    /^\[  SKIPPED \]/ {
        if (!inside) next
        gsub(/[ \t]+$/, "", reason)
        lines[++count] = "  " name ": " (reason == "" ? "(no reason given)" : reason)
        inside = 0; next
    }
    inside && NF { reason = reason (reason == "" ? "" : " ") $0 }
    END {
        if (count == 0) exit
        printf "%d test(s) skipped in %s:\n", count, build
        for (i = 1; i <= count; ++i) print lines[i]
    }' "$log"
