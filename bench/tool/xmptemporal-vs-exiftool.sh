#!/usr/bin/env bash
# Whole processes, side by side: `xmptemporal tracks --format json` and
# `exiftool -m -struct -j -XMP-xmpDM:Tracks` on sidecars of 10,000 and 100,000 markers written by
# the project's packet generator, with wall time and peak memory from /usr/bin/time -v; then
# `--jobs 8` against `--jobs 1` on 64 sidecars of 10,000 markers each.
#
#   bench/tool/xmptemporal-vs-exiftool.sh [BUILD_DIR]     (default build/release, after make release)
#
# REPS (default 5) runs of each xmptemporal measure give their median; ExifTool, which takes
# minutes at 100,000 markers, runs EXIFTOOL_REPS times (default 1).
set -euo pipefail
build=${1:-build/release}
reps=${REPS:-5}
exiftool_reps=${EXIFTOOL_REPS:-1}
tool=$build/tools/xmptemporal/xmptemporal
generator=$build/bench/bench_engine_rdf
for f in "$tool" "$generator" /usr/bin/time; do
  [ -x "$f" ] || { echo "missing $f (run make release)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command once; prints "seconds kilobytes cpu-seconds" (wall time, peak resident memory,
# user and system time together).
measure_once() {
  /usr/bin/time -v "$@" > /dev/null 2> "$work/time.txt"
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0;
                 for (i = 1; i <= n; ++i) s = s * 60 + p[i]; wall = s }
              /Maximum resident set size/ { rss = $2 }
              /User time|System time/ { cpu += $2 }
              END { printf "%.3f %d %.3f\n", wall, rss, cpu }' "$work/time.txt"
}

# The median of n runs, by wall time: prints "seconds kilobytes cpu-seconds".
measure() {
  local n=$1; shift
  for ((i = 0; i < n; ++i)); do measure_once "$@"; done | sort -n | awk '{ a[NR] = $0 } END { print a[int((NR + 1) / 2)] }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-34s %10s %10s %10s\n' "run" "seconds" "peak MB" "cpu s"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a / b }'; }
row() { printf '%-34s %10.3f %10.1f %10.3f\n' "$1" "$2" "$(ratio "$3" 1024)" "$4"; }

for n in 10000 100000; do
  file=$work/markers-$n.xmp
  "$generator" --write-packet "$n" elements "$file"
  read -r t_s t_kb t_cpu < <(measure "$reps" "$tool" tracks --format json "$file")
  row "xmptemporal, $n markers" "$t_s" "$t_kb" "$t_cpu"
  if command -v exiftool > /dev/null; then
    read -r e_s e_kb e_cpu < <(measure "$exiftool_reps" exiftool -m -struct -j -XMP-xmpDM:Tracks "$file")
    row "exiftool, $n markers" "$e_s" "$e_kb" "$e_cpu"
    printf '%-34s %9.1fx %9.1fx\n' "  exiftool / xmptemporal" \
      "$(ratio "$e_s" "$t_s")" "$(ratio "$e_kb" "$t_kb")"
  else
    echo "  (exiftool not installed: no comparison)"
  fi
done

mkdir "$work/many"
"$generator" --write-packet 10000 elements "$work/many/0.xmp"
for i in $(seq 1 63); do cp "$work/many/0.xmp" "$work/many/$i.xmp"; done
files=("$work"/many/*.xmp)
read -r j1_s j1_kb j1_cpu < <(measure "$reps" "$tool" tracks --format json --jobs 1 "${files[@]}")
row "64 files, --jobs 1" "$j1_s" "$j1_kb" "$j1_cpu"
read -r j8_s j8_kb j8_cpu < <(measure "$reps" "$tool" tracks --format json --jobs 8 "${files[@]}")
row "64 files, --jobs 8" "$j8_s" "$j8_kb" "$j8_cpu"
printf '%-34s %9.1fx   (on %d cores)\n' "  throughput, --jobs 8 / --jobs 1" \
  "$(ratio "$j1_s" "$j8_s")" "$(nproc)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
