#!/usr/bin/env bash
# Installs what is missing, builds, and runs Tillwright: it opens its window where a desktop exists,
# else prints the address to open in a browser. Books live in ~/Documents/Tillwright unless
# TW_DATA_DIR names another base folder.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec build/native/tillwright
