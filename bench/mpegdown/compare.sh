#!/bin/sh
# Makes a 20-second 720x480 MPEG-2 program stream with ffmpeg (a white flash
# every 4 s, so that the index gets several scenes and pictures) and runs
# the converter's engine against the transcoder directly on it.
#   bench/mpegdown/compare.sh BUILD_DIR
set -eu
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=720x480:r=30000/1001,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(mod(t,4),2,2.1)'" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000" -t 20 -c:v mpeg2video -b:v 6M -maxrate 8M \
  -bufsize 1835k -bf 2 -g 15 -c:a mp2 -ac 2 -b:a 224k -f vob "$work/source.mpg"
"$build/bin/mpegdown_bench" "$work/source.mpg" "$work"
