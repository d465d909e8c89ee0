#!/bin/sh
# Stress of the recordings database under kills, beyond what the test suite
# runs. From the build folder's parent (the repository):
#   tools/vaultdb_kill_stress.sh [KILLS [ROUNDS]]
# 1. A recording process killed at random moments KILLS times (default 200;
#    half of them while another client lives), each time checked: the tape
#    is damaged, reads to its last whole pack and deletes without force.
# 2. Ten clients of mixed operations killed at random, ROUNDS times (default
#    20), the database checked after each round. Needs a build with
#    -DTAVISK_BENCH=ON (bench/vaultdb/vaultdb_stress.cpp).
set -eu
BUILD=${BUILD:-build}
KILLS=${1:-200}
ROUNDS=${2:-20}
VAULTDB_KILL_ROUNDS=$KILLS "$BUILD/tests/vaultdb_tape_kill_tests"
"$BUILD/bin/vaultdb_stress" "$ROUNDS"
