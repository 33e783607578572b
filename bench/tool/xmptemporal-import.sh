#!/usr/bin/env bash
# Whole processes, side by side: `xmptemporal import` of a speech-to-text transcript JSON of
# 100,000 segments into a new sidecar, and `xmptemporal tracks --format json` on the sidecar it
# wrote, with wall time and peak memory from /usr/bin/time -v. The import should take at most
# twice the time of the listing.
#
#   bench/tool/xmptemporal-import.sh [BUILD_DIR]     (default build/release, after make release)
#
# REPS (default 5) runs of each give their median; SEGMENTS (default 100000) sets the size.
set -euo pipefail
build=${1:-build/release}
reps=${REPS:-5}
segments=${SEGMENTS:-100000}
tool=$build/tools/xmptemporal/xmptemporal
for f in "$tool" /usr/bin/time; do
  [ -x "$f" ] || { echo "missing $f (run make release)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A transcript as recognisers write it: segments 2.5 s apart with speakers and probabilities.
awk -v n="$segments" 'BEGIN {
  printf "{\"language\": \"en\", \"segments\": [\n"
  for (i = 0; i < n; ++i) {
    s = i * 2.5
    printf "  {\"id\": %d, \"start\": %.3f, \"end\": %.3f, \"text\": \" Segment %d of the talk, with a few more words in it.\", \"speaker\": \"SPEAKER_%02d\", \"probability\": 0.%02d}%s\n",
      i, s, s + 2.125, i, i % 7, 50 + i % 50, (i < n - 1 ? "," : "")
  }
  printf "]}\n"
}' > "$work/transcript.json"

# Runs a command once; prints "seconds kilobytes cpu-seconds".
measure_once() {
  /usr/bin/time -v "$@" > /dev/null 2> "$work/time.txt"
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0;
                 for (i = 1; i <= n; ++i) s = s * 60 + p[i]; wall = s }
              /Maximum resident set size/ { rss = $2 }
              /User time|System time/ { cpu += $2 }
              END { printf "%.3f %d %.3f\n", wall, rss, cpu }' "$work/time.txt"
}

# The median of n runs by wall time; `before` runs ahead of each (not measured).
measure() {
  local n=$1 before=$2; shift 2
  for ((i = 0; i < n; ++i)); do eval "$before"; measure_once "$@"; done |
    sort -n | awk '{ a[NR] = $0 } END { print a[int((NR + 1) / 2)] }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo "transcript: $segments segments, $(stat -c %s "$work/transcript.json") bytes"
printf '%-40s %10s %10s %10s\n' "run" "seconds" "peak MB" "cpu s"
row() { awk -v n="$1" -v s="$2" -v k="$3" -v c="$4" 'BEGIN { printf "%-40s %10.3f %10.1f %10.3f\n", n, s, k / 1024, c }'; }

sidecar=$work/talk.xmp
read -r i_s i_kb i_cpu < <(measure "$reps" "rm -f '$sidecar'" "$tool" import "$sidecar" --from "$work/transcript.json")
row "import into a new sidecar" "$i_s" "$i_kb" "$i_cpu"
read -r t_s t_kb t_cpu < <(measure "$reps" ":" "$tool" tracks --format json "$sidecar")
row "tracks --format json on it" "$t_s" "$t_kb" "$t_cpu"
awk -v a="$i_s" -v b="$t_s" 'BEGIN { printf "import / tracks --format json: %.2fx (at most 2x)\n", a / b }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
