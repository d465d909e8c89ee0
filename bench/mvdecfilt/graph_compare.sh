#!/bin/bash
# The decoder filter in a graph (file source, MPEG-2 splitter, filter, null
# renderer, no clock) against mpeg2dec on the same 720x480 interlaced
# 8 Mbit/s MPEG-2 program stream, made here with ffmpeg: YUY2 output against
# "mpeg2dec -s -o null", RGB565 output against "mpeg2dec -s -o nullrgb16".
# Each runs five times; processor time (user + system) counts, best of five.
# The graph's figure is its run alone, as the bench measures it from Run to
# the stop after completion (every thread): making the machine root,
# registering the modules and building the graph are not decoding. The
# whole process's time is shown beside it.
# The splitter states the stop as the file's size over the packs' mux
# rate and the filter shows nothing past the stop, so the packs state a mux
# rate below the stream's: the stop then lies past the last picture.
#   mvdecfilt_graph_compare.sh [PATH_TO_mvdecfilt_graph_bench] [FRAMES]
set -eu
BENCH=${1:-$(dirname "$0")/mvdecfilt_graph_bench}
FRAMES=${2:-300}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
STREAM=$DIR/bench.mpg

ffmpeg -nostdin -loglevel fatal -y -f lavfi -i "mandelbrot=size=720x480:rate=30000/1001" \
  -frames:v "$FRAMES" -an -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 15 -bf 2 \
  -flags +ilme+ildct -threads 1 -muxrate 6000000 -f vob "$STREAM"

spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[1], v[3], v[NR] }'; }

stats() {
  local ALL=() T
  for _ in 1 2 3 4 5; do
    T=$( { TIMEFORMAT='%U %S'; time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }')
    ALL+=("$T")
  done
  printf '%s\n' "${ALL[@]}" | spread
}

# The graph's run as the bench reports it, and the whole process's time:
# "RUN_MIN RUN_MED RUN_MAX PROCESS_MIN PROCESS_MED PROCESS_MAX".
graph_stats() {
  local RUNS=() PROCESSES=() OUT
  for _ in 1 2 3 4 5; do
    OUT=$( { TIMEFORMAT='process %U %S'; time "$@" 2>/dev/null; } 2>&1)
    RUNS+=("$(awk '/^graph run/ { print $3 }' <<< "$OUT")")
    PROCESSES+=("$(awk '/^process/ { print $2 + $3 }' <<< "$OUT")")
  done
  echo "$(printf '%s\n' "${RUNS[@]}" | spread) $(printf '%s\n' "${PROCESSES[@]}" | spread)"
}

echo "pictures rendered: $("$BENCH" "$STREAM" yuy2 | head -n 1)"
read -r YMIN YMED YMAX YPMIN YPMED YPMAX <<< "$(graph_stats "$BENCH" "$STREAM" yuy2)"
read -r RMIN RMED RMAX RPMIN RPMED RPMAX <<< "$(graph_stats "$BENCH" "$STREAM" rgb565)"
read -r LMIN LMED LMAX <<< "$(stats mpeg2dec -s -o null "$STREAM")"
read -r LRMIN LRMED LRMAX <<< "$(stats mpeg2dec -s -o nullrgb16 "$STREAM")"
printf 'stream: 720x480 MPEG-2 interlaced program stream, %s frames, %s bytes\n' "$FRAMES" "$(wc -c < "$STREAM")"
printf '%-28s min %6.3f  median %6.3f  max %6.3f s\n' \
  "graph to YUY2" "$YMIN" "$YMED" "$YMAX" "graph to RGB565" "$RMIN" "$RMED" "$RMAX" \
  "  whole process, YUY2" "$YPMIN" "$YPMED" "$YPMAX" "  whole process, RGB565" "$RPMIN" "$RPMED" "$RPMAX" \
  "mpeg2dec -s -o null" "$LMIN" "$LMED" "$LMAX" "mpeg2dec -s -o nullrgb16" "$LRMIN" "$LRMED" "$LRMAX"
awk -v y="$YMIN" -v l="$LMIN" -v r="$RMIN" -v lr="$LRMIN" -v yp="$YPMIN" -v rp="$RPMIN" 'BEGIN {
  printf "graph to YUY2 against mpeg2dec -s -o null (best of five): %.2f (whole process %.2f)\n", l / y, l / yp
  printf "graph to RGB565 against mpeg2dec -s -o nullrgb16 (best of five): %.2f (whole process %.2f)\n", lr / r, lr / rp }'
