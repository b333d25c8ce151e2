#!/usr/bin/env bash
# Regenerates the payload's pictures from the drawings in assets-src/:
#   assets/favicon.ico   seven PNG-compressed 32-bit images, 16 to 256 px
#   assets/korva.ico     the same bytes
#   assets/korva-logo.png  the logo as a palette (8-bit indexed) PNG
# The results are committed; the build does not run this. Needs rsvg-convert
# (librsvg2-bin), ImageMagick and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/assets-src"
# The payload folder carries the version in its name; there is one.
out=$(echo "$root"/payload/TallyboxFlasher*LAN/assets)
# ImageMagick 6 from Debian, called by its own path.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

sizes=(16 24 32 48 64 128 256)
pngs=()
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" -f png "$src/korva-icon.svg" -o "$work/icon-$s.png"
  pngs+=("$work/icon-$s.png")
done

# An ICO file whose images are whole PNG files: a 6-byte header, one 16-byte
# directory entry per image (width and height 0 meaning 256, 32 bits per
# pixel), then the PNGs one after the other.
python3 - "$out/favicon.ico" "${pngs[@]}" <<'PY'
import struct, sys
target, files = sys.argv[1], sys.argv[2:]
images = [open(f, 'rb').read() for f in files]
offset = 6 + 16 * len(images)
head = struct.pack('<HHH', 0, 1, len(images))
entries = b''
for data in images:
    assert data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR'
    w, h, depth, colour = struct.unpack('>IIBB', data[16:26])
    assert (depth, colour) == (8, 6), 'not 32-bit RGBA: ' + repr((depth, colour))
    entries += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(target, 'wb') as f:
    f.write(head + entries + b''.join(images))
PY
cp "$out/favicon.ico" "$out/korva.ico"

# Flatten on white, reduce to at most 256 colours, write an indexed PNG
# without date chunks so that a rerun gives the same bytes.
rsvg-convert -f png "$src/korva-logo.svg" -o "$work/logo.png"
"$convert" "$work/logo.png" -background white -alpha remove -strip -dither None -colors 256 \
  -define png:exclude-chunks=date,time PNG8:"$out/korva-logo.png"

ls -l "$out"
