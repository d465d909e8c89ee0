#!/bin/bash
# Encoding speed and quality of the suite's MPEG video encoder against
# ffmpeg's MPEG-2 encoder: the same 720x480 29.97 Hz source (one of ffmpeg's
# test sources, made here), 4 Mbit/s, GOP 15 with two B-pictures, one thread
# each. Each encoder runs three times; the best processor time (user +
# system) counts. PSNR is measured by ffmpeg against the source.
#   mvenc_compare.sh [PATH_TO_mvenc_bench] [FRAMES] [interlaced|progressive]
#   SOURCE=mandelbrot mvenc_compare.sh ...   (default testsrc2)
set -eu
BENCH=${1:-$(dirname "$0")/mvenc_bench}
FRAMES=${2:-300}
MODE=${3:-interlaced}
SOURCE=${SOURCE:-testsrc2}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
SRC=$DIR/source.yuv

ffmpeg -nostdin -loglevel error -y -f lavfi -i "$SOURCE=size=720x480:rate=30000/1001" \
  -frames:v "$FRAMES" -pix_fmt yuv420p -f rawvideo "$SRC"

OURS_FLAGS=()
THEIR_FLAGS=()
if [ "$MODE" = progressive ]; then
  OURS_FLAGS+=(--progressive)
else
  THEIR_FLAGS+=(-flags +ilme+ildct)
fi

best() {
  local BEST="" T
  for _ in 1 2 3; do
    T=$( { TIMEFORMAT='%U %S'; time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }')
    if [ -z "$BEST" ] || awk -v a="$T" -v b="$BEST" 'BEGIN { exit !(a < b) }'; then BEST=$T; fi
  done
  echo "$BEST"
}

OURS=$(best "$BENCH" "$SRC" "$DIR/ours.m2v" 720 480 --bitrate 4000000 "${OURS_FLAGS[@]}")
THEIRS=$(best ffmpeg -nostdin -loglevel error -y -threads 1 -f rawvideo -pix_fmt yuv420p -s 720x480 \
  -r 30000/1001 -i "$SRC" -c:v mpeg2video -threads 1 -b:v 4M -maxrate 4M -bufsize 1835008 -g 15 -bf 2 \
  "${THEIR_FLAGS[@]}" -f mpeg2video "$DIR/theirs.m2v")

psnr() {
  ffmpeg -nostdin -threads 1 -i "$1" -f rawvideo -pix_fmt yuv420p -s 720x480 -r 30000/1001 -i "$SRC" \
    -lavfi "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr" -f null - 2>&1 | sed -n 's/.*PSNR y:\([0-9.inf]*\).* average:\([0-9.inf]*\).*/\1 \2/p' | tail -1
}
read -r OURS_Y OURS_ALL <<< "$(psnr "$DIR/ours.m2v")"
read -r THEIRS_Y THEIRS_ALL <<< "$(psnr "$DIR/theirs.m2v")"
BYTES_OURS=$(wc -c < "$DIR/ours.m2v")
BYTES_THEIRS=$(wc -c < "$DIR/theirs.m2v")

printf 'source: %s 720x480 29.97 Hz, %s frames, %s, 4 Mbit/s, GOP 15, M 3, one thread\n' \
  "$SOURCE" "$FRAMES" "$MODE"
awk -v f="$FRAMES" -v o="$OURS" -v t="$THEIRS" -v bo="$BYTES_OURS" -v bt="$BYTES_THEIRS" \
  -v oy="$OURS_Y" -v oa="$OURS_ALL" -v ty="$THEIRS_Y" -v ta="$THEIRS_ALL" 'BEGIN {
  secs = f / (30000 / 1001)
  printf "%-8s %8.3f s %7.1f fps %9.0f bit/s  PSNR Y %6.2f dB, all %6.2f dB\n", "mvenc", o, f / o, bo * 8 / secs, oy, oa
  printf "%-8s %8.3f s %7.1f fps %9.0f bit/s  PSNR Y %6.2f dB, all %6.2f dB\n", "ffmpeg", t, f / t, bt * 8 / secs, ty, ta
  printf "speed of mvenc relative to ffmpeg: %.2f; PSNR difference (mvenc - ffmpeg): %+.2f dB\n", t / o, oa - ta }'
