#!/usr/bin/env bash
# Sets up, builds, and runs the check-and-index run on a demo workspace in ./demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh dev
rm -rf demo && mkdir -p demo
cd demo
../build/dev/app/tallisk /C
