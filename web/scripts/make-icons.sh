#!/bin/sh
# Regenerates the brand images and the desktop icons from the logo mark drawn below.
# The generated files are committed, so a normal build needs none of these tools.
# Needs: rsvg-convert (librsvg2-bin) to rasterise SVG, ImageMagick's convert for the raw icon.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
images="$here/assets/public/images"
icons="$here/assets/icons"
convert=${CONVERT:-convert}
mkdir -p "$images" "$icons"

command -v rsvg-convert >/dev/null || { echo "rsvg-convert not found (install librsvg2-bin)" >&2; exit 1; }
command -v "$convert" >/dev/null || { echo "ImageMagick convert not found" >&2; exit 1; }

# The logo mark: an open ring with a dot in its gap, on a 542 x 505 canvas.
# $1, $2: ring gradient from top left to bottom right; $3: dot; $4: unique gradient id.
mark() {
  cat <<EOF
  <defs>
    <linearGradient id="$4" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="$1"/>
      <stop offset="1" stop-color="$2"/>
    </linearGradient>
  </defs>
  <path d="M 470.4 165.9 A 220 205 0 1 1 309.2 50.6" fill="none" stroke="url(#$4)" stroke-width="64" stroke-linecap="round"/>
  <circle cx="404.9" cy="89.9" r="30" fill="$3"/>
EOF
}

dark_mark() { mark '#60a5fa' '#6366f1' '#34d399' "$1"; }
light_mark() { mark '#2563eb' '#4f46e5' '#059669' "$1"; }

# Mark on a dark tile; $1: tile corner radius on a 542 x 542 canvas.
tile() {
  cat <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="542" height="542" viewBox="0 0 542 542">
  <defs>
    <radialGradient id="tile" cx="0.5" cy="0.4" r="0.7">
      <stop offset="0" stop-color="#16223f"/>
      <stop offset="1" stop-color="#0b1224"/>
    </radialGradient>
  </defs>
  <rect width="542" height="542" rx="$1" fill="url(#tile)"/>
  <g transform="translate(98.4 106.6) scale(0.64)">
$(dark_mark ring)
  </g>
</svg>
EOF
}

# Word mark: the mark followed by the product name; $1: text colour, $2: mark function.
word_mark() {
  cat <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="1500" height="505" viewBox="0 0 1500 505">
$($2 ring)
  <text x="600" y="330" font-family="'IBM Plex Sans', sans-serif" font-size="230" font-weight="600" fill="$1">Orvantelix</text>
</svg>
EOF
}

svg_mark() { # $1: width, $2: height, $3: mark function
  echo "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$1\" height=\"$2\" viewBox=\"0 0 542 505\">"
  $3 ring
  echo '</svg>'
}

svg_mark 542 505 dark_mark > "$images/orvantelix_o_dark.svg"
svg_mark 542 505 light_mark > "$images/orvantelix_o_light.svg"
svg_mark 32 32 dark_mark > "$here/assets/public/favicon.svg"
word_mark '#f4f7ff' dark_mark > "$images/orvantelix_dark.svg"
word_mark '#0f172a' light_mark > "$images/orvantelix_light.svg"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tile 0 > "$tmp/square.svg"
tile 120 > "$tmp/app_icon.svg"

rsvg-convert "$images/orvantelix_o_dark.svg" -o "$images/orvantelix_o.png"
rsvg-convert -w 542 -h 542 "$tmp/square.svg" -o "$images/orvantelix_o_icon.png"
rsvg-convert -w 813 -h 813 "$tmp/app_icon.svg" -o "$images/app_icon.png"

for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$tmp/app_icon.svg" -o "$icons/icon-$size.png"
done
# The native window icon: the 32-pixel image as raw 8-bit RGBA rows, top to bottom.
"$convert" "$icons/icon-32.png" -depth 8 "rgba:$icons/icon-32.rgba"

size=$(wc -c < "$icons/icon-32.rgba")
[ "$size" -eq 4096 ] || { echo "icon-32.rgba has $size bytes, expected 4096" >&2; exit 1; }
