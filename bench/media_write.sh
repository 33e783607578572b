#!/bin/sh
# Changing the markers of a large MP4 with the tool's --in-file beside ExifTool on the same
# file, and a rewrite (a QuickTime movie whose movie box comes first and must grow) beside cp.
# The big files live in a temporary folder that is removed at the end.
#   bench/media_write.sh [SIZE_MB]      (default 3072; the tool from build/release)
set -eu
size_mb=${1:-3072}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${XMPTEMPORAL:-$root/build/release/tools/xmptemporal/xmptemporal}
python=/usr/bin/python3
dir=$(mktemp -d "${TMPDIR:-/tmp}/vxmp-media-bench-XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM

now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc; }

ffmpeg -nostdin -v error -f lavfi -i testsrc=d=2:s=64x48:r=10 -c:v mpeg4 "$dir/small.mp4"
ffmpeg -nostdin -v error -f lavfi -i testsrc=d=2:s=64x48:r=10 -c:v mpeg4 -f mov \
    -movflags +faststart "$dir/small.mov"
# 200 subtitles to import.
i=0
while [ $i -lt 200 ]; do
    printf '%d\n00:%02d:%02d,000 --> 00:%02d:%02d,500\nline %d\n\n' $((i + 1)) $((i / 60)) \
        $((i % 60)) $((i / 60)) $((i % 60)) $i
    i=$((i + 1))
done > "$dir/subs.srt"

# The small files' boxes around a media data box of size_mb MiB of real bytes: for the MP4 the
# movie box after it (the XMP box will follow), for the MOV the movie box first.
$python - "$dir" "$size_mb" <<'PY'
import struct, sys
d, mb = sys.argv[1], int(sys.argv[2])
def boxes(b):
    at = 0
    while at + 8 <= len(b):
        size, typ = struct.unpack('>I4s', b[at:at + 8])
        if size == 1:
            size = struct.unpack('>Q', b[at + 8:at + 16])[0]
        yield typ, b[at:at + size]
        at += size
block = bytes(range(256)) * 4096  # 1 MiB
for name, moov_first in (('small.mp4', False), ('small.mov', True)):
    parts = dict(boxes(open(d + '/' + name, 'rb').read()))
    out = open(d + '/big' + name[5:], 'wb')
    out.write(parts[b'ftyp'])
    if moov_first:
        out.write(parts[b'moov'])
    out.write(struct.pack('>I4sQ', 1, b'mdat', 16 + mb * len(block)))
    for _ in range(mb):
        out.write(block)
    if not moov_first:
        out.write(parts[b'moov'])
    out.close()
PY
sync

echo "file: $size_mb MiB; tool: $tool"
t=$(now); "$tool" import "$dir/big.mp4" --from "$dir/subs.srt" --in-file --quiet
echo "xmptemporal import --in-file (first, at the end):  $(since "$t") s"
t=$(now); "$tool" shift "$dir/big.mp4" --track Subtitles --by 1s --in-file --quiet
echo "xmptemporal shift --in-file (in place):             $(since "$t") s"
/usr/bin/time -f "  max resident: %M KiB" "$tool" shift "$dir/big.mp4" --track Subtitles --by 1s \
    --in-file --quiet
exiftool -api LargeFileSupport=1 -q -xmp -b "$dir/big.mp4" > "$dir/packet.xmp"
t=$(now); exiftool -api LargeFileSupport=1 -q -overwrite_original "-xmp<=$dir/packet.xmp" "$dir/big.mp4"
echo "exiftool, the same packet written:                  $(since "$t") s"

cp "$dir/big.mov" "$dir/copy-source.mov"
sync
t=$(now); cp "$dir/copy-source.mov" "$dir/copy.mov"; sync
echo "cp of the MOV:                                      $(since "$t") s"
rm -f "$dir/copy.mov" "$dir/copy-source.mov"
sync
t=$(now); "$tool" import "$dir/big.mov" --from "$dir/subs.srt" --in-file --quiet; sync
echo "xmptemporal import --in-file (rewrite, moov first): $(since "$t") s"
