#!/usr/bin/env bash
# The main job: what the run time can do so far, run from a release build.
# Usage: tools/demo.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
echo "demo: release build in $build"
ran=0
for step in "$build"/tools/demo_*; do
  [[ -f "$step" && -x "$step" ]] || continue
  echo "== $(basename "$step")"
  "$step"
  ran=$((ran + 1))
done
echo "demo: $ran step(s) ran"
