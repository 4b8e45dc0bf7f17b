#!/usr/bin/env bash
# Times `orvane render` against ImageMagick's `convert` on each comparable operation, both 32-bit
# on the same machine, and prints the ratios. A benchmark, run by hand (CI does not run it):
#   bench/compare.sh [BUILD_DIR]        (default build/release; RUNS=5 runs each, the minimum kept;
#                                        ONLY=REGEX times only the operations whose names match)
# ImageMagick is Debian's i386 package, fetched with `apt-get download` and unpacked beside the
# build (never installed); both sides run through scripts/run32, so natively where the kernel runs
# 32-bit programs and under qemu-i386 elsewhere, with MAGICK_THREAD_LIMIT=1. Each time is the whole
# process, PNG read and write included, on a 1920 x 1080 RGBA picture.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${RUNS:-5}
run32=$root/scripts/run32
orvane=$build/bin/orvane
magick=$build/imagemagick-i386
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$orvane" ] || { echo "compare.sh: no $orvane (build the release preset first)" >&2; exit 2; }

installed_i386() { dpkg-query -W -f='${Status}' "$1:i386" 2>/dev/null | grep -q 'install ok installed'; }

# The i386 convert and the libraries it needs that the machine lacks for i386, unpacked into
# $magick once.
fetch_imagemagick() {
  [ -x "$magick/usr/bin/convert-im6.q16" ] && return
  echo "fetching Debian's i386 ImageMagick into $magick" >&2
  local queue=(imagemagick-6.q16 imagemagick-6-common) seen=" " wanted=() name
  while [ ${#queue[@]} -gt 0 ]; do
    name=${queue[0]}
    queue=("${queue[@]:1}")
    case "$seen" in *" $name "*) continue ;; esac
    seen="$seen$name "
    if [ "$name" != imagemagick-6-common ] && installed_i386 "$name"; then continue; fi
    if [ "$name" = imagemagick-6-common ]; then wanted+=("$name"); else wanted+=("$name:i386"); fi
    [ "$name" = imagemagick-6-common ] && continue
    # Libraries only: the tools' other dependencies (fonts, debconf) are not needed to convert PNGs.
    for dep in $(apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
                   --no-enhances "$name:i386" | sed -n 's/^ *\(Pre\)\?Depends: \(lib[^ <>:]*\).*/\2/p'); do
      queue+=("$dep")
    done
  done
  mkdir -p "$work/debs" "$magick"
  (cd "$work/debs" && apt-get download -qq "${wanted[@]}")
  for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$magick"; done
}

fetch_imagemagick
coders=$(dirname "$(find "$magick" -type d -name coders | head -n 1)")
convert_env=(env "LD_LIBRARY_PATH=$magick/usr/lib/i386-linux-gnu:$magick/lib/i386-linux-gnu"
             "MAGICK_CODER_MODULE_PATH=$coders/coders" "MAGICK_CODER_FILTER_PATH=$coders/filters"
             "MAGICK_CONFIGURE_PATH=$(dirname "$(find "$magick" -name policy.xml | head -n 1)"):$(dirname "$(find "$magick" -name configure.xml | head -n 1)")"
             MAGICK_THREAD_LIMIT=1)
convert() { "${convert_env[@]}" "$run32" "$magick/usr/bin/convert-im6.q16" "$@"; }

# The picture: a fractal plasma (colour everywhere, as in a photograph) under a radial alpha ramp.
in=$work/in.png
convert -seed 1 -size 1920x1080 plasma:fractal \( -size 1920x1080 radial-gradient:white-black \) \
  -alpha off -compose copy-opacity -composite -depth 8 -define png:color-type=6 "$in"

# Nanoseconds of the fastest of $runs runs of a command.
fastest() {
  local best="" t0 t
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    t=$(($(date +%s%N) - t0))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

# name | MODULE and the orvane render arguments after IN OUT | convert arguments between IN and OUT
# (both as shell words)
pairs=(
  "PNG read and write|Twirl --set 'Angle=0'|"
  "Arithmetic Add 90|Arithmetic --set 'Operator=Add' --set 'Red Value=90' --set 'Green Value=90' --set 'Blue Value=90'|-channel RGB -evaluate add 35.294%"
  "Tonelift|Tonelift --set 'Brightness=20' --set 'Contrast=30'|-brightness-contrast 20x30"
  "Twirl 180|Twirl --set 'Angle=180' --set 'Twirl Radius=50'|-swirl 180"
  "Bulge Low|Bulge --set 'Horizontal Radius=540' --set 'Vertical Radius=540'|-implode -0.5"
  "Bulge High|Bulge --set 'Horizontal Radius=540' --set 'Vertical Radius=540' --set 'Antialiasing (Best Quality Only)=High'|-implode -0.5"
  "Scatter 20|Scatter --set 'Scatter Amount=20'|-spread 20"
  "Edgecinch|Edgecinch|-channel A -morphology Erode Disk:2"
  "Chiselrim draft|Chiselrim --quality draft|-shade 300x30"
  "Chiselrim best|Chiselrim|-shade 300x30"
  "Borderslope|Borderslope --set 'Edge Thickness=0.05'|-raise 54"
  "Planeturn draft|Planeturn --quality draft --set 'Swivel=30' --set 'Tilt=20'|-virtual-pixel transparent -distort Perspective '0,0,120,80 1919,0,1780,40 0,1079,60,1000 1919,1079,1860,1060'"
  "Planeturn best|Planeturn --set 'Swivel=30' --set 'Tilt=20'|-virtual-pixel transparent -distort Perspective '0,0,120,80 1919,0,1780,40 0,1079,60,1000 1919,1079,1860,1060'"
  "Quadfit draft|Quadfit --quality draft --set 'Upper Left=100,50' --set 'Upper Right=1800,0' --set 'Lower Left=0,1080' --set 'Lower Right=1920,1000'|-virtual-pixel transparent -distort Perspective '0,0,100,50 1920,0,1800,0 0,1080,0,1080 1920,1080,1920,1000'"
  "Quadfit best|Quadfit --set 'Upper Left=100,50' --set 'Upper Right=1800,0' --set 'Lower Left=0,1080' --set 'Lower Right=1920,1000'|-virtual-pixel transparent -distort Perspective '0,0,100,50 1920,0,1800,0 0,1080,0,1080 1920,1080,1920,1000'"
  "Quadfit best bilinear|Quadfit --set 'Upper Left=100,50' --set 'Upper Right=1800,0' --set 'Lower Left=0,1080' --set 'Lower Right=1920,1000'|-virtual-pixel transparent -distort Bilinear '0,0,100,50 1920,0,1800,0 0,1080,0,1080 1920,1080,1920,1000'"
  "Sinewobble draft|Sinewobble --quality draft|-background none -wave 10x80"
  "Sinewobble best|Sinewobble|-background none -wave 10x80"
  "Ripple|Ripple --set 'Radius=50'|-background none -wave 20x40"
  "Glyphline|Glyphline --dialog 3=Orvane --ok --set 'Size=200'|-font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -fill red -pointsize 200 -gravity center -annotate +0+0 Orvane"
)

echo "machine: $(if "$run32" --emulated; then echo "emulated (qemu-i386)"; else echo native; fi) 32-bit, minimum of $runs runs"
printf '%-24s %10s %10s %8s\n' operation orvane convert ratio
for pair in "${pairs[@]}"; do
  IFS='|' read -r name ours theirs <<<"$pair"
  [[ "$name" =~ ${ONLY:-.} ]] || continue
  eval "words=($ours)"
  t_ours=$(fastest "$run32" "$orvane" render "${words[0]}" "$in" "$work/ours.png" --quiet "${words[@]:1}")
  eval "theirs_words=($theirs)"
  t_theirs=$(fastest convert "$in" "${theirs_words[@]}" "$work/theirs.png")
  awk -v n="$name" -v a="$t_ours" -v b="$t_theirs" 'BEGIN { printf "%-24s %9.3fs %9.3fs %7.2fx\n", n, a / 1e9, b / 1e9, a / b }'
done
