#!/usr/bin/env bash
# Whole processes side by side on the same generated sidecars, in one run: expat with empty
# handlers over the file, pugixml loading a DOM and walking every node and attribute, the
# engine's open and walk (ParseFromFile, OpenXMP, every marker read and touched), the engine's
# open, edit of one marker and save, `xmptemporal tracks --format json`, and a whole
# `xmptemporal shift` rewrite; then the peak memory and page faults of each, and
# `xmptemporal tracks --format json` with --jobs 8 against --jobs 1 over 64 files.
#
#   bench/engine_open/whole-process.sh [BUILD_DIR]      (default build/release, after make release)
#
# MARKERS (default 100000) markers a file, in the elements and the compact form; RUNS (default
# 15) runs of each command, all commands of a form interleaved by hyperfine in one run, so that
# the load of a shared machine falls on all of them alike; JOB_MARKERS (default 10000) markers
# in each of the 64 files. Times are means, with the median beside them.
set -euo pipefail
build=${1:-build/release}
markers=${MARKERS:-100000}
runs=${RUNS:-15}
job_markers=${JOB_MARKERS:-10000}
bench=$build/bench/bench_engine_open
tool=$build/tools/xmptemporal/xmptemporal
for f in "$bench" "$tool" /usr/bin/time; do
  [ -x "$f" ] || { echo "missing $f (run make release)" >&2; exit 1; }
done
command -v hyperfine > /dev/null || { echo "hyperfine is not installed: nothing measured" >&2; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; $markers markers a file, $runs runs"

# Prints "name mean-ms median-ms" for each command of a hyperfine CSV, in order.
means() {
  awk -F, 'NR > 1 { printf "%s %.1f %.1f\n", $1, $2 * 1000, $4 * 1000 }' "$1"
}

for form in elements attributes; do
  file=$work/$form.xmp
  "$bench" --write-packet "$markers" "$form" "$file"
  bytes=$(stat -c %s "$file")
  cp "$file" "$work/shift.xmp"
  names=(expat pugixml open-walk edit-save tracks-json shift)
  save=compact
  [ "$form" = elements ] && save=canonical
  cmds=("$bench --expat $file"
        "$bench --pugixml $file"
        "$bench --open-walk $file"
        "$bench --edit-save $file $work/saved.xmp $save"
        "$tool tracks --format json $file"
        # Each run moves the first track by a tick: the file is rewritten whole every time.
        "$tool shift $work/shift.xmp --track Track_1 --by 0.001")
  sed -i 's/trackName="Track 1"/trackName="Track_1"/; s/<xmpDM:trackName>Track 1</<xmpDM:trackName>Track_1</' "$work/shift.xmp"
  args=()
  for i in "${!cmds[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
  hyperfine -N --style none -w 2 -r "$runs" --export-csv "$work/$form.csv" "${args[@]}" > /dev/null
  printf '\n%s form, %.1f MB\n' "$form" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')"
  printf '%-12s %9s %9s %8s %8s %9s %8s %8s\n' run mean-ms median-ms x-expat x-pugixml peak-MB x-file page-flt
  expat=$(means "$work/$form.csv" | awk '$1 == "expat" { print $2 }')
  pugi=$(means "$work/$form.csv" | awk '$1 == "pugixml" { print $2 }')
  pugi_kb=0
  while read -r name mean median; do
    i=0
    while [ "${names[$i]}" != "$name" ]; do i=$((i + 1)); done
    # shellcheck disable=SC2086
    /usr/bin/time -f '%M %R' -o "$work/time.txt" ${cmds[$i]} > /dev/null 2>&1
    read -r kb faults < "$work/time.txt"
    [ "$name" = pugixml ] && pugi_kb=$kb
    printf '%-12s %9.1f %9.1f %8.2f %8.2f %9.1f %8.2f %8d\n' "$name" "$mean" "$median" \
      "$(awk -v a="$mean" -v b="$expat" 'BEGIN { print a / b }')" \
      "$(awk -v a="$mean" -v b="$pugi" 'BEGIN { print a / b }')" \
      "$(awk -v k="$kb" 'BEGIN { print k * 1024 / 1e6 }')" \
      "$(awk -v k="$kb" -v b="$bytes" 'BEGIN { print k * 1024 / b }')" "$faults"
    [ "$name" = open-walk ] && open_kb=$kb
  done < <(means "$work/$form.csv")
  printf '  open-walk peak / pugixml peak: %.2f\n' "$(awk -v a="$open_kb" -v b="$pugi_kb" 'BEGIN { print a / b }')"
done

mkdir "$work/many"
"$bench" --write-packet "$job_markers" elements "$work/many/0.xmp"
for i in $(seq 1 63); do cp "$work/many/0.xmp" "$work/many/$i.xmp"; done
files=$(printf '%s ' "$work"/many/*.xmp)
hyperfine -N --style none -w 1 -r "$(( (runs + 2) / 3 ))" --export-csv "$work/jobs.csv" \
  -n jobs-1 "$tool tracks --format json --jobs 1 $files" \
  -n jobs-8 "$tool tracks --format json --jobs 8 $files" > /dev/null
printf '\n64 files of %d markers, xmptemporal tracks --format json\n' "$job_markers"
means "$work/jobs.csv" | awk '{ printf "%-12s %9.1f ms mean %9.1f ms median\n", $1, $2, $3; m[NR] = $2 }
                             END { printf "  --jobs 8 / --jobs 1 throughput: %.2fx\n", m[1] / m[2] }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
