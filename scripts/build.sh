#!/usr/bin/env bash
# Builds everything: the 32- and 64-bit Windows cross builds, then the Linux build
# (which knows where the Windows builds are, to run them under Wine in the tests).
#   scripts/build.sh        build folders under build/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
for arch in i686 x86_64; do
  cmake -S . -B "build/win-$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C "build/win-$arch"
done
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVREL_WIN32_BUILD="$root/build/win-i686" -DTAVREL_WIN64_BUILD="$root/build/win-x86_64" >/dev/null
ninja -C build/linux
