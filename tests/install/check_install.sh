#!/usr/bin/env bash
set -euo pipefail
build_dir=$1
consumer_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/wrenmail.h"

# A sanitizer build of the library needs its runtime loaded first, so the
# consumer is built with the same sanitizers.
sanitize=""
if grep -q 'WRENMAIL_SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt"; then
  sanitize="-fsanitize=address,undefined"
fi

# pkg-config
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
# shellcheck disable=SC2046
cc $sanitize -o "$work/with_pkgconfig" "$consumer_dir/consumer.c" $(pkg-config --cflags --libs wrenmail)
LD_LIBRARY_PATH="$work/prefix/lib" "$work/with_pkgconfig"

# find_package
cmake -S "$consumer_dir" -B "$work/consumer-build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS="$sanitize" >/dev/null
cmake --build "$work/consumer-build" >/dev/null
"$work/consumer-build/consumer"
