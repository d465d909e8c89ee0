#!/bin/bash
# Decoding speed of the three builds of the software decoder library
# (vdecmmx, vdecpen, vdecpenq) against mpeg2dec, one thread each, on four
# 720x480 29.97 Hz MPEG-2 streams made here with ffmpeg (4 Mbit/s, GOP 15,
# 2 B pictures; testsrc2 and mandelbrot, progressive and interlaced).
#
# Every figure is whole-process processor time (user + system). Each round
# runs the peers and every build once, one after the other, so a ratio is
# taken between runs made under the same load; five rounds give the
# minimum, median and maximum of each ratio (peer time / our time: above 1
# means faster than the peer).
#   vdecmmx, vdecpenq   to null and to packed YUV, against mpeg2dec -o null
#   vdecpen             the same, and against mpeg2dec -c (no acceleration)
# vdecpenq decodes and delivers at half width and height.
# Then field coding: one stream of field pictures and the same construction
# as frame pictures (written by vdec_field_streams, beside vdec_bench, since
# ffmpeg's encoder writes no field pictures), each build's time on the field
# pictures over its time on the frame pictures (below 1: fields are faster).
#   vdec_compare.sh [PATH_TO_vdec_bench] [FRAMES] [ROUNDS]
# VDEC_STREAMS picks streams by name (default: all four and field_coding).
set -eu
BENCH=${1:-$(dirname "$0")/vdec_bench}
FRAMES=${2:-600}
ROUNDS=${3:-5}
STREAMS=${VDEC_STREAMS:-"testsrc2_progressive testsrc2_interlaced mandelbrot_progressive mandelbrot_interlaced field_coding"}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT

make_stream() {  # NAME
  local SOURCE=${1%_*} SCAN=${1##*_} FLAGS=""
  [ "$SCAN" = interlaced ] && FLAGS="-flags +ilme+ildct -top 1"
  # shellcheck disable=SC2086
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "$SOURCE=size=720x480:rate=30000/1001" \
    -frames:v "$FRAMES" -c:v mpeg2video -b:v 4M -maxrate 4M -bufsize 1835k -g 15 -bf 2 \
    $FLAGS -threads 1 -f mpeg2video "$DIR/$1.m2v"
}

# The shell's own timer reads the child's usage to the millisecond; the
# time program prints hundredths, a step of 5% of a 200 ms run.
cpu_seconds() {  # COMMAND...: user + system seconds of one run
  local TIMEFORMAT='%3U %3S'
  { time "$@" > /dev/null 2>&1; } 2> "$DIR/time"
  awk '{ print $1 + $2 }' "$DIR/time"
}

# min / median / max of the numbers on standard input
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f / %.2f / %.2f", v[1], m, v[NR] }'
}

FIGURES="vdecmmx:null vdecmmx:yuy2 vdecpen:null vdecpen:yuy2 vdecpenq:null vdecpenq:yuy2"
printf '%-24s %-20s %-22s %-22s\n' "stream" "figure" "vs mpeg2dec" "vs mpeg2dec -c"
for NAME in $STREAMS; do
  [ "$NAME" = field_coding ] && continue
  make_stream "$NAME"
  STREAM=$DIR/$NAME.m2v
  rm -f "$DIR"/ratio.*
  for _ in $(seq "$ROUNDS"); do
    PEER=$(cpu_seconds mpeg2dec -o null "$STREAM")
    PLAIN=$(cpu_seconds mpeg2dec -c -o null "$STREAM")
    for F in $FIGURES; do
      BUILD=${F%:*} MODE=${F#*:}
      ARGS=()
      [ "$MODE" = null ] && ARGS=(--null)
      T=$(cpu_seconds "$BENCH" "$BUILD" "$STREAM" "${ARGS[@]}")
      awk -v p="$PEER" -v t="$T" 'BEGIN { print p / t }' >> "$DIR/ratio.$BUILD.$MODE"
      awk -v p="$PLAIN" -v t="$T" 'BEGIN { print p / t }' >> "$DIR/ratio.$BUILD.$MODE.c"
    done
  done
  for F in $FIGURES; do
    BUILD=${F%:*} MODE=${F#*:}
    VSC="-"
    [ "$BUILD" = vdecpen ] && VSC=$(summary < "$DIR/ratio.$BUILD.$MODE.c")
    printf '%-24s %-20s %-22s %-22s\n' "$NAME" "$BUILD $MODE" \
      "$(summary < "$DIR/ratio.$BUILD.$MODE")" "$VSC"
  done
done
echo "ratios: peer processor time / ours, min / median / max over $ROUNDS rounds; $FRAMES pictures"

case " $STREAMS " in *" field_coding "*)
  "$(dirname "$BENCH")/vdec_field_streams" "$FRAMES" "$DIR/fields.m2v" "$DIR/frames.m2v"
  rm -f "$DIR"/ratio.*
  for _ in $(seq "$ROUNDS"); do
    for F in $FIGURES; do
      BUILD=${F%:*} MODE=${F#*:}
      ARGS=()
      [ "$MODE" = null ] && ARGS=(--null)
      FRAME_T=$(cpu_seconds "$BENCH" "$BUILD" "$DIR/frames.m2v" "${ARGS[@]}")
      FIELD_T=$(cpu_seconds "$BENCH" "$BUILD" "$DIR/fields.m2v" "${ARGS[@]}")
      awk -v a="$FIELD_T" -v b="$FRAME_T" 'BEGIN { print a / b }' >> "$DIR/ratio.$BUILD.$MODE"
      echo "$FRAME_T" >> "$DIR/frames.$BUILD.$MODE"
      echo "$FIELD_T" >> "$DIR/fields.$BUILD.$MODE"
    done
  done
  printf '\n%-24s %-20s %-22s %-22s %-22s\n' "stream" "figure" "field / frame time" "frame pictures s" "field pictures s"
  for F in $FIGURES; do
    BUILD=${F%:*} MODE=${F#*:}
    printf '%-24s %-20s %-22s %-22s %-22s\n' field_coding "$BUILD $MODE" \
      "$(summary < "$DIR/ratio.$BUILD.$MODE")" "$(summary < "$DIR/frames.$BUILD.$MODE")" \
      "$(summary < "$DIR/fields.$BUILD.$MODE")"
  done
  echo "field coding: processor time on field pictures / on frame pictures, min / median / max over $ROUNDS rounds"
  ;;
esac
