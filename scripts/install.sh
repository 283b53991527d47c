#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in Release and copies it into the per-user VST3 folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target TovakTranceSynth_VST3 --parallel "$(nproc)"

bundle="$build/TovakTranceSynth_artefacts/Release/VST3/Tovak Trance Synth.vst3"
dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Tovak Trance Synth.vst3"
cp -R "$bundle" "$dest/"
echo "Installed: $dest/Tovak Trance Synth.vst3"
