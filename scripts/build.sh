#!/usr/bin/env bash
# Builds everything: the 32- and 64-bit Windows cross builds, then the Linux build
# (which knows where the Windows builds are, to run them under Wine in the tests).
#   scripts/build.sh        build folders under build/
# Each build says which it is, then ninja shows its progress.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
for arch in i686 x86_64; do
  dir=build/win-$arch
  echo "== $dir: the $([ $arch = i686 ] && echo 32 || echo 64)-bit Windows build"
  # The toolchain is given at the first configure only: CMake keeps it in the cache,
  # and names a toolchain given again as a variable it did not use.
  toolchain=()
  [ -f "$dir/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake")
  cmake -S . -B "$dir" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C "$dir"
done
echo "== build/linux: the Linux build"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVREL_WIN32_BUILD="$root/build/win-i686" -DTAVREL_WIN64_BUILD="$root/build/win-x86_64" >/dev/null
ninja -C build/linux
