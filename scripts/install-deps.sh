#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, and any named as arguments; does
# nothing when all are present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source
    libcurl4-openssl-dev
    libssl-dev openssl
    nlohmann-json3-dev
    libgtest-dev googletest
    xvfb xauth
    evilwm
    libx11-dev libxtst-dev
    zlib1g-dev
    fonts-jetbrains-mono fonts-roboto-unhinted
    locales
    patch
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root, or install sudo, to install: ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
