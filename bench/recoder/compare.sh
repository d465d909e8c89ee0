#!/bin/bash
# Conversion speed of the transcoder library against ffmpeg's VideoCD
# conversion (-target ntsc-vcd, one thread), in one run on the same 720x480
# MPEG-2 program stream with 48 kHz Layer II sound, made here with ffmpeg.
#
# Whole process: the processor time (user + system) of one conversion. Each
# of ROUNDS rounds converts with every converter back to back; the speed
# ratio (ffmpeg's time / ours) of each round is kept and min / median / max
# over the rounds are printed, which holds up on a shared, loaded machine
# where single times do not.
#
#   recoder_compare.sh [PATH_TO_recoder_bench] [SECONDS]
#   ROUNDS=5  BASELINE=/path/to/older/recoder_bench (also times an older build
#   and checks that its bytes are ours)
set -eu
BENCH=${1:-$(dirname "$0")/recoder_bench}
SECONDS_OF_SOURCE=${2:-20}
ROUNDS=${ROUNDS:-5}
BASELINE=${BASELINE:-}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
SOURCE=$DIR/source.mpg

ffmpeg -nostdin -loglevel error -y \
  -f lavfi -i "mandelbrot=size=720x480:rate=30000/1001" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000" \
  -t "$SECONDS_OF_SOURCE" -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 15 -bf 2 \
  -flags +ilme+ildct -c:a mp2 -b:a 224k -ac 2 -threads 1 -f vob "$SOURCE"

cpu() {
  { TIMEFORMAT='%U %S'; time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}

stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f / %.2f / %.2f", v[1], m, v[NR] }'
}

: > "$DIR/ours"; : > "$DIR/theirs"; : > "$DIR/ratio"; : > "$DIR/base"; : > "$DIR/base_ratio"
for _ in $(seq "$ROUNDS"); do
  O=$(cpu "$BENCH" "$SOURCE" "$DIR/ours.mpg")
  F=$(cpu ffmpeg -nostdin -loglevel error -y -threads 1 -i "$SOURCE" -target ntsc-vcd -threads 1 \
    -filter_threads 1 "$DIR/ffmpeg.mpg")
  echo "$O" >> "$DIR/ours"
  echo "$F" >> "$DIR/theirs"
  awk -v o="$O" -v f="$F" 'BEGIN { print f / o }' >> "$DIR/ratio"
  if [ -n "$BASELINE" ]; then
    B=$(cpu "$BASELINE" "$SOURCE" "$DIR/base.mpg")
    echo "$B" >> "$DIR/base"
    awk -v o="$O" -v b="$B" 'BEGIN { print b / o }' >> "$DIR/base_ratio"
  fi
done

printf 'source: 720x480 MPEG-2 program stream, %s s, %s bytes; %s rounds, min / median / max\n' \
  "$SECONDS_OF_SOURCE" "$(wc -c < "$SOURCE")" "$ROUNDS"
printf 'processor seconds: recoder %s, ffmpeg -target ntsc-vcd %s\n' "$(stats < "$DIR/ours")" "$(stats < "$DIR/theirs")"
printf 'speed ratio (ffmpeg / recoder), whole process: %s\n' "$(stats < "$DIR/ratio")"
if [ -n "$BASELINE" ]; then
  SAME=$(cmp -s "$DIR/ours.mpg" "$DIR/base.mpg" && echo "same bytes" || echo "BYTES DIFFER")
  printf 'baseline seconds %s; speed-up over the baseline %s; %s\n' "$(stats < "$DIR/base")" \
    "$(stats < "$DIR/base_ratio")" "$SAME"
fi
