#!/bin/bash
# Decoding speed of the three builds of the software decoder library
# (vdecmmx, vdecpen, vdecpenq) against mpeg2dec, one thread each, on the
# same 720x480 interlaced MPEG-2 stream, made here with ffmpeg. Each decoder
# runs five times; the best processor time (user + system) of each counts.
# vdecpenq decodes and delivers at half width and height.
#   vdec_compare.sh [PATH_TO_vdec_bench] [FRAMES]
set -eu
BENCH=${1:-$(dirname "$0")/vdec_bench}
FRAMES=${2:-300}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
STREAM=$DIR/bench.m2v

ffmpeg -nostdin -loglevel error -y -f lavfi -i "mandelbrot=size=720x480:rate=30000/1001" \
  -frames:v "$FRAMES" -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 15 -bf 2 \
  -flags +ilme+ildct -threads 1 -f mpeg2video "$STREAM"

best() {
  local BEST="" T
  for _ in 1 2 3 4 5; do
    T=$( { TIMEFORMAT='%U %S'; time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }')
    if [ -z "$BEST" ] || awk -v a="$T" -v b="$BEST" 'BEGIN { exit !(a < b) }'; then BEST=$T; fi
  done
  echo "$BEST"
}

LIBMPEG2=$(best mpeg2dec -o null "$STREAM")
printf 'stream: 720x480 MPEG-2 interlaced, %s frames, %s bytes\n' "$FRAMES" "$(wc -c < "$STREAM")"
printf '%-32s %8.3f s\n' "mpeg2dec -o null" "$LIBMPEG2"
for BUILD in vdecmmx vdecpen vdecpenq; do
  NULL=$(best "$BENCH" "$BUILD" "$STREAM" --null)
  YUY2=$(best "$BENCH" "$BUILD" "$STREAM")
  printf '%-32s %8.3f s   speed %.2f of mpeg2dec\n' "$BUILD (no conversion)" "$NULL" \
    "$(awk -v l="$LIBMPEG2" -v o="$NULL" 'BEGIN { print l / o }')"
  printf '%-32s %8.3f s   speed %.2f of mpeg2dec\n' "$BUILD (packed YUV)" "$YUY2" \
    "$(awk -v l="$LIBMPEG2" -v o="$YUY2" 'BEGIN { print l / o }')"
done
