#!/usr/bin/env bash
# Compiles every source the fuzz targets build with the fuzz preset's clang
# and flags, as a syntax check without code generation: what CI runs in place
# of the full sanitizer build (cmake --build --preset fuzz), which costs about
# as much as the whole suite's build. Each fuzz target's code also builds with
# gcc in the ordinary build as its corpus replay (<name>_fuzz_replay, a ctest
# test), so what is left to check here is that the preset configures all of
# them and that clang accepts their code.
#   tools/fuzz-compile-check.sh [jobs [source-regex]]
# A regex checks only the sources it matches (a quick look at one area).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
only=${2:-.}
build=build-fuzz

cmake --preset fuzz >/dev/null
declared=$(grep -rhE --include=CMakeLists.txt --include='*.cmake' --exclude-dir='build*' \
  '^ *tavisk_fuzz\(NAME ' . | sed -E 's/^ *tavisk_fuzz\(NAME ([^ )]+).*/\1/' | sort -u)
configured=$(ninja -C "$build" -t targets all | sed -nE 's#^fuzz/([A-Za-z0-9_]+): .*#\1#p' | sort -u)
# vdec's target is declared once for each of its three builds.
expected=$(echo "$declared" | grep -v '\${' || true)
missing=$(comm -23 <(echo "$expected") <(echo "$configured"))
if [[ -n $missing ]]; then
  echo "fuzz-compile-check: the fuzz preset leaves out: $missing" >&2
  exit 1
fi
echo "fuzz-compile-check: $(echo "$configured" | wc -l) fuzz targets configured"

# The headers written from resource scripts come first.
headers=$(ninja -C "$build" -t targets all | sed -nE 's#^(include/[^:]+\.h): .*#\1#p')
if [[ -n $headers ]]; then
  # shellcheck disable=SC2086
  ninja -C "$build" $headers >/dev/null
fi

# Every compile command of the fuzz targets and what they link, made a
# syntax check (no object, no dependency file, no cache).
commands=$(mktemp)
trap 'rm -f "$commands"' EXIT
ninja -C "$build" -t commands fuzz_targets | grep -E ' -c [^ ]+$' |
  sed -E 's#^[^ ]*ccache ##; s# -MD -MT [^ ]+ -MF [^ ]+# #; s# -o [^ ]+ -c # -fsyntax-only #' |
  grep -E -- "-fsyntax-only [^ ]*($only)" >"$commands" || true
echo "fuzz-compile-check: $(wc -l <"$commands") sources, $jobs at a time"
cd "$build"
tr '\n' '\0' <"$commands" | xargs -0 -P "$jobs" -n 1 sh -c 'eval "$0" || exit 255'
echo "fuzz-compile-check: clean"
