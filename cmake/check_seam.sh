#!/usr/bin/env bash
# The suite reaches the operating system only through platform/. Fails when a
# module outside platform/ includes a POSIX or host header that the platform
# layer covers. Tests and benchmarks may drive outside tools directly.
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
echo "seam clean"
