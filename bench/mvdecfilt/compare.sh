#!/bin/bash
# The decoder filter against mpeg2dec on the same 720x480 interlaced 8 Mbit/s
# MPEG-2 stream, made here with ffmpeg: YUY2 output against mpeg2dec without
# output, RGB565 output against mpeg2dec's 16-bit RGB. Each runs five times;
# the best processor time (user + system) counts. Both read the elementary
# stream (mpeg2dec's -s is for program streams, which the filter reads only
# through the MPEG-2 splitter).
#   mvdecfilt_compare.sh [PATH_TO_mvdecfilt_bench] [FRAMES]
set -eu
BENCH=${1:-$(dirname "$0")/mvdecfilt_bench}
FRAMES=${2:-300}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
STREAM=$DIR/bench.m2v
export TAVISK_ROOT=$DIR/root

ffmpeg -nostdin -loglevel error -y -f lavfi -i "mandelbrot=size=720x480:rate=30000/1001" \
  -frames:v "$FRAMES" -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 15 -bf 2 \
  -flags +ilme+ildct -threads 1 -f mpeg2video "$STREAM"

stats() {
  local ALL=() T
  for _ in 1 2 3 4 5; do
    T=$( { TIMEFORMAT='%U %S'; time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }')
    ALL+=("$T")
  done
  printf '%s\n' "${ALL[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[1], v[3], v[NR] }'
}

echo "pictures delivered: $("$BENCH" "$STREAM" yuy2)"
read -r YMIN YMED YMAX <<< "$(stats "$BENCH" "$STREAM" yuy2)"
read -r RMIN RMED RMAX <<< "$(stats "$BENCH" "$STREAM" rgb565)"
read -r LMIN LMED LMAX <<< "$(stats mpeg2dec -o null "$STREAM")"
read -r LRMIN LRMED LRMAX <<< "$(stats mpeg2dec -o nullrgb16 "$STREAM")"
printf 'stream: 720x480 MPEG-2 interlaced, %s frames, %s bytes\n' "$FRAMES" "$(wc -c < "$STREAM")"
printf '%-28s min %6.3f  median %6.3f  max %6.3f s\n' \
  "filter to YUY2" "$YMIN" "$YMED" "$YMAX" "filter to RGB565" "$RMIN" "$RMED" "$RMAX" \
  "mpeg2dec -o null" "$LMIN" "$LMED" "$LMAX" "mpeg2dec -o nullrgb16" "$LRMIN" "$LRMED" "$LRMAX"
awk -v y="$YMIN" -v l="$LMIN" -v r="$RMIN" -v lr="$LRMIN" 'BEGIN {
  printf "filter to YUY2 against mpeg2dec -o null (best of five): %.2f\n", l / y
  printf "filter to RGB565 against mpeg2dec -o nullrgb16 (best of five): %.2f\n", lr / r }'
