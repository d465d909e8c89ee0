#!/usr/bin/env bash
# The suite reaches the operating system only through platform/, and the
# platform only through its public headers. Fails when a module outside
# platform/ includes a POSIX or host header that the platform layer covers
# (tests and benchmarks may drive outside tools directly), or when anything
# outside platform/, tests and benchmarks included, includes a header of a
# family's internal/ folder: those are the families' seams with each other
# (the kernel's waits, clocks, shared object table and machine root, which
# the user, net and later families build on), and may change with them.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|pthread\.h|fcntl\.h|dlfcn\.h|sys/[a-z_]+\.h|sqlite3\.h|semaphore\.h|poll\.h|signal\.h|spawn\.h|dirent\.h)>'
hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' "$pattern" . \
  | grep -vE '^\./(platform|bench|build[^/]*|cmake)/' \
  | grep -vE '/tests/|/fuzz/' || true)
if [[ -n "$hits" ]]; then
  echo "host headers outside platform/:"
  echo "$hits"
  exit 1
fi
internal='^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/[a-z]+/internal/'
hits=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' "$internal" . \
  | grep -vE '^\./(platform|build[^/]*)/' || true)
if [[ -n "$hits" ]]; then
  echo "platform internal headers outside platform/:"
  echo "$hits"
  exit 1
fi
echo "seam clean"
