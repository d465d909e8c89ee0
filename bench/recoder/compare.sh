#!/bin/bash
# Conversion speed of the transcoder library against ffmpeg's VideoCD
# conversion (-target ntsc-vcd, one thread) on the same 60-second 720x480
# MPEG-2 program stream with 48 kHz Layer II sound, made here with ffmpeg.
# Each converter runs three times; the best processor time (user + system)
# counts, which is steadier than wall time on a shared machine.
#   recoder_compare.sh [PATH_TO_recoder_bench] [SECONDS]
set -eu
BENCH=${1:-$(dirname "$0")/recoder_bench}
SECONDS_OF_SOURCE=${2:-60}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
SOURCE=$DIR/source.mpg

ffmpeg -nostdin -loglevel error -y \
  -f lavfi -i "mandelbrot=size=720x480:rate=30000/1001" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000" \
  -t "$SECONDS_OF_SOURCE" -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 15 -bf 2 \
  -flags +ilme+ildct -c:a mp2 -b:a 224k -ac 2 -threads 1 -f vob "$SOURCE"

best() {
  local BEST="" T
  for _ in 1 2 3; do
    T=$( { TIMEFORMAT='%U %S'; time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }')
    if [ -z "$BEST" ] || awk -v a="$T" -v b="$BEST" 'BEGIN { exit !(a < b) }'; then BEST=$T; fi
  done
  echo "$BEST"
}

OURS=$(best "$BENCH" "$SOURCE" "$DIR/ours.mpg")
FFMPEG=$(best ffmpeg -nostdin -loglevel error -y -threads 1 -i "$SOURCE" -target ntsc-vcd -threads 1 \
  -filter_threads 1 "$DIR/ffmpeg.mpg")

printf 'source: 720x480 MPEG-2 program stream, %s s, %s bytes\n' "$SECONDS_OF_SOURCE" "$(wc -c < "$SOURCE")"
printf '%-28s %8.3f s\n' "recoder" "$OURS" "ffmpeg -target ntsc-vcd" "$FFMPEG"
awk -v o="$OURS" -v f="$FFMPEG" -v s="$SECONDS_OF_SOURCE" 'BEGIN {
  printf "recoder: %.2fx real time; speed relative to ffmpeg: %.2f (ffmpeg %.2fx real time)\n", s / o, f / o, s / f }'
