#!/bin/bash
# Decoding speed of the suite's decoder against mpeg2dec and ffmpeg (one
# thread each) on the same 720x480 interlaced 8 Mbit/s MPEG-2 stream, made
# here with ffmpeg: decoding only, decoding to YUY2 against mpeg2dec's
# decoding without output, and decoding to RGB565 against mpeg2dec's
# 16-bit RGB output.
# Each decoder runs five times; the best processor time (user + system) of
# each counts, which is steadier than wall time on a shared machine.
#   mvdec_compare.sh [PATH_TO_mvdec_bench] [FRAMES]
set -eu
BENCH=${1:-$(dirname "$0")/mvdec_bench}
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

OURS=$(best "$BENCH" "$STREAM")
PLAIN=$(best "$BENCH" "$STREAM" --plain)
YUY2=$(best "$BENCH" "$STREAM" --format yuy2)
RGB565=$(best "$BENCH" "$STREAM" --format rgb565)
LIBMPEG2=$(best mpeg2dec -o null "$STREAM")
LIBMPEG2RGB=$(best mpeg2dec -o nullrgb16 "$STREAM")
FFMPEG=$(best ffmpeg -nostdin -loglevel error -threads 1 -i "$STREAM" -f null -)

printf 'stream: 720x480 MPEG-2 interlaced, %s frames, %s bytes\n' "$FRAMES" "$(wc -c < "$STREAM")"
printf '%-24s %8.3f s\n' "mvdecode (SIMD)" "$OURS" "mvdecode (plain)" "$PLAIN" \
  "mvdecode to YUY2" "$YUY2" "mvdecode to RGB565" "$RGB565" \
  "mpeg2dec -o null" "$LIBMPEG2" "mpeg2dec -o nullrgb16" "$LIBMPEG2RGB" "ffmpeg -f null" "$FFMPEG"
awk -v o="$OURS" -v p="$PLAIN" -v l="$LIBMPEG2" -v f="$FFMPEG" 'BEGIN {
  printf "speed relative to mpeg2dec: mvdecode SIMD %.2f, mvdecode plain %.2f, ffmpeg %.2f\n", l / o, l / p, l / f }'
awk -v y="$YUY2" -v l="$LIBMPEG2" -v r="$RGB565" -v lr="$LIBMPEG2RGB" 'BEGIN {
  printf "mvdecode to YUY2 against mpeg2dec -o null: %.2f\n", l / y
  printf "mvdecode to RGB565 against mpeg2dec -o nullrgb16: %.2f\n", lr / r }'
