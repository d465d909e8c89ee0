#!/bin/bash
# Encoding speed of the suite's MPEG video encoder against ffmpeg's MPEG-2
# encoder, in one run on the same inputs: 720x480 29.97 Hz sources (ffmpeg's
# test sources, made here), 4 Mbit/s, GOP 15 with two B-pictures, one thread
# each, progressive and interlaced.
#
# The figure is the marginal cost per picture: the processor time (user +
# system) of a long encode less that of a short one, over the pictures
# between, so start-up and table building do not count. Each of ROUNDS rounds
# times every encoder at both lengths, back to back; the speed ratio
# (ffmpeg's cost / ours) of each round is kept, and min / median / max over
# the rounds are printed. Ratios within one round are what count on a shared,
# loaded machine.
#
#   mvenc_compare.sh [PATH_TO_mvenc_bench] [SHORT LONG]
#   SOURCES="testsrc2 mandelbrot" MODES="progressive interlaced" ROUNDS=5
#   BASELINE=/path/to/older/mvenc_bench   also times an older build of ours
#                                         and checks that its bytes are ours
set -eu
BENCH=${1:-$(dirname "$0")/mvenc_bench}
SHORT=${2:-600}
LONG=${3:-2400}
SOURCES=${SOURCES:-testsrc2}
MODES=${MODES:-progressive interlaced}
ROUNDS=${ROUNDS:-5}
BASELINE=${BASELINE:-}
CLIP=600  # pictures in the source file; longer runs read it again from its start
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT

# Processor seconds (user + system) of one command.
cpu() {
  { TIMEFORMAT='%U %S'; time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}

# min / median / max of the numbers on standard input.
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f / %.2f / %.2f", v[1], m, v[NR] }'
}

ours() {  # BINARY FRAMES MODE OUT
  local FLAGS=()
  [ "$3" = progressive ] && FLAGS+=(--progressive)
  cpu "$1" "$SRC" "$4" 720 480 --bitrate 4000000 --frames "$2" "${FLAGS[@]}"
}

theirs() {  # FRAMES MODE
  local FLAGS=()
  [ "$2" = interlaced ] && FLAGS+=(-flags +ilme+ildct)
  cpu ffmpeg -nostdin -loglevel error -y -threads 1 -stream_loop -1 -f rawvideo -pix_fmt yuv420p -s 720x480 \
    -r 30000/1001 -i "$SRC" -frames:v "$1" -c:v mpeg2video -threads 1 -b:v 4M -maxrate 4M -bufsize 1835008 \
    -g 15 -bf 2 "${FLAGS[@]}" -f mpeg2video "$DIR/theirs.m2v"
}

psnr() {  # STREAM -> "Y all" against the source clip
  ffmpeg -nostdin -threads 1 -i "$1" -f rawvideo -pix_fmt yuv420p -s 720x480 -r 30000/1001 -i "$SRC" \
    -lavfi "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\).* average:\([0-9.inf]*\).*/\1 \2/p' | tail -1
}

marginal() {  # SHORT_SECONDS LONG_SECONDS -> ms per picture
  awk -v s="$1" -v l="$2" -v n=$((LONG - SHORT)) 'BEGIN { printf "%.4f", (l - s) * 1000 / n }'
}

printf 'mvenc against ffmpeg mpeg2video: 720x480 29.97 Hz, 4 Mbit/s, GOP 15, 2 B, one thread;\n'
printf 'marginal cost per picture from %s to %s pictures, %s rounds, min / median / max\n' "$SHORT" "$LONG" "$ROUNDS"
for SOURCE in $SOURCES; do
  SRC=$DIR/$SOURCE.yuv
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "$SOURCE=size=720x480:rate=30000/1001" \
    -frames:v "$CLIP" -pix_fmt yuv420p -f rawvideo "$SRC"
  for MODE in $MODES; do
    : > "$DIR/ratio"; : > "$DIR/ours_ms"; : > "$DIR/theirs_ms"; : > "$DIR/base_ratio"; : > "$DIR/base_ms"
    for _ in $(seq "$ROUNDS"); do
      O=$(marginal "$(ours "$BENCH" "$SHORT" "$MODE" "$DIR/ours.m2v")" \
                   "$(ours "$BENCH" "$LONG" "$MODE" "$DIR/ours.m2v")")
      T=$(marginal "$(theirs "$SHORT" "$MODE")" "$(theirs "$LONG" "$MODE")")
      echo "$O" >> "$DIR/ours_ms"
      echo "$T" >> "$DIR/theirs_ms"
      awk -v o="$O" -v t="$T" 'BEGIN { print t / o }' >> "$DIR/ratio"
      if [ -n "$BASELINE" ]; then
        B=$(marginal "$(ours "$BASELINE" "$SHORT" "$MODE" "$DIR/base.m2v")" \
                     "$(ours "$BASELINE" "$LONG" "$MODE" "$DIR/base.m2v")")
        echo "$B" >> "$DIR/base_ms"
        awk -v o="$O" -v b="$B" 'BEGIN { print b / o }' >> "$DIR/base_ratio"
      fi
    done
    printf '%-10s %-11s ms/picture: mvenc %s, ffmpeg %s; speed ratio (ffmpeg / mvenc) %s\n' "$SOURCE" "$MODE" \
      "$(stats < "$DIR/ours_ms")" "$(stats < "$DIR/theirs_ms")" "$(stats < "$DIR/ratio")"
    # Quality and rate of one pass over the clip.
    ours "$BENCH" "$CLIP" "$MODE" "$DIR/ours_clip.m2v" > /dev/null
    theirs "$CLIP" "$MODE" > /dev/null
    read -r OY OA <<< "$(psnr "$DIR/ours_clip.m2v")"
    read -r TY TA <<< "$(psnr "$DIR/theirs.m2v")"
    awk -v bo="$(wc -c < "$DIR/ours_clip.m2v")" -v bt="$(wc -c < "$DIR/theirs.m2v")" -v f="$CLIP" \
      -v oy="$OY" -v oa="$OA" -v ty="$TY" -v ta="$TA" -v s="$SOURCE" -v m="$MODE" 'BEGIN { secs = f / (30000 / 1001)
      printf "%-10s %-11s mvenc %.0f bit/s, PSNR Y %.2f all %.2f dB; ffmpeg %.0f bit/s, PSNR Y %.2f all %.2f dB\n",
             s, m, bo * 8 / secs, oy, oa, bt * 8 / secs, ty, ta }'
    if [ -n "$BASELINE" ]; then
      SAME=$(cmp -s "$DIR/ours.m2v" "$DIR/base.m2v" && echo "same bytes" || echo "BYTES DIFFER")
      printf '%-10s %-11s baseline ms/picture %s; speed-up over the baseline %s; %s\n' "$SOURCE" "$MODE" \
        "$(stats < "$DIR/base_ms")" "$(stats < "$DIR/base_ratio")" "$SAME"
    fi
  done
done
