#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need,
# then, as asked:
#   setup.sh          install only
#   setup.sh run      build and start the emulator (the built-in demo cartridge
#                     when no game is given; extra arguments go to the program)
#   setup.sh test     build and run the whole test suite, including the core
#                     tests under AddressSanitizer and UndefinedBehaviorSanitizer
#                     and a short run of every fuzz target (ZORVEN_FUZZ_SECONDS
#                     each, 15 by default); warnings are errors in these builds.
#                     It first checks the formatting of the lines the change
#                     touches (scripts/format_check.sh) and runs the threaded
#                     tests (Lua engine, text hooker, server and network play)
#                     under ThreadSanitizer
#   setup.sh package  build and make the Debian package build/package/zorven_*.deb
#                     (install it with apt-get install ./build/package/zorven_*.deb)
# Safe to run again; it only asks apt-get for what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-install}"
[ $# -gt 0 ] && shift
PKGS=(
  build-essential cmake ninja-build pkg-config git
  cc65
  zlib1g-dev libminizip-dev liblua5.1-0-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libsdl2-dev libarchive-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libcurl4-openssl-dev libsecret-1-dev libuv1-dev
  xvfb xauth python3
  dpkg-dev desktop-file-utils appstream shared-mime-info groff-base
  valgrind clang-format
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  ninja -C "$dir" -j "$jobs"
}

case "$mode" in
  install) ;;
  run)
    build build
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/host/zorven ]; then
      exec build/host/zorven "$@"
    fi
    echo "No display: running the headless runner instead; the last frame goes to zorven-demo.png"
    exec build/runner/zorven-run "$@" --frames 600 --png zorven-demo.png
    ;;
  test)
    # The formatting of the touched lines, the core tests under the address
    # sanitizers and the threaded tests under the thread sanitizer first,
    # then a short run of every fuzz target (built with clang), then the
    # whole suite, whose summary line closes the output. Every build treats
    # warnings as errors.
    bash scripts/format_check.sh
    build build-asan -DZORVEN_SANITIZE=ON -DZORVEN_GUI=OFF -DZORVEN_BENCH=OFF -DZORVEN_WERROR=ON
    (cd build-asan && ctest -j "$jobs" --output-on-failure -E '^(testrom|gui)')
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVEN_TSAN=ON -DZORVEN_BENCH=OFF \
      -DZORVEN_WERROR=ON >/dev/null
    ninja -C build-tsan -j "$jobs" zorven-run zorven-server test_lua test_netplay test_tools test_gui_text_hooker_window
    (cd build-tsan &&
      export TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$PWD/../tests/tsan.supp" &&
      ctest -j "$jobs" --output-on-failure -L '^(lua|netplay|tools)$' &&
      ctest --output-on-failure -R '^gui/text_hooker_window$')
    CXX=clang++ CC=clang cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZORVEN_FUZZ=ON -DZORVEN_GUI=OFF -DZORVEN_BENCH=OFF -DZORVEN_WERROR=ON >/dev/null
    ninja -C build-fuzz -j "$jobs" fuzz_targets
    bash scripts/fuzz_smoke.sh build-fuzz "${ZORVEN_FUZZ_SECONDS:-15}"
    build build -DZORVEN_WERROR=ON
    cd build && exec ctest -j "$jobs" --output-on-failure
    ;;
  package)
    build build
    rm -f build/package/zorven_*.deb
    (cd build && cpack --config CPackConfig.cmake >/dev/null)
    deb=$(ls build/package/zorven_*.deb)
    echo "Package: $deb"
    echo "Install it with: apt-get install ./$deb"
    ;;
  *) echo "usage: $0 [install|run|test|package] [program arguments]" >&2; exit 2 ;;
esac
