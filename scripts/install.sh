#!/usr/bin/env bash
# Builds the Release plug-in and installs the bundle into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINAR_BUILD_TESTS=OFF
cmake --build "$build" --target KivraTinar_VST3

bundle="$build/KivraTinar_artefacts/Release/VST3/Kivra Tinar.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Kivra Tinar.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed: $HOME/.vst3/Kivra Tinar.vst3"
