#!/usr/bin/env bash
# Show that every program the package installs was built hardened: a
# read-only relocation table bound at start-up (full RELRO), the stack
# protector, and glibc's checked functions (_FORTIFY_SOURCE).
#
# Usage: check_hardening.sh HARDENED BUILD_DIR
#   HARDENED   1 when the build is an optimised one that should be hardened;
#              0 (a Debug, sanitizer or fuzzer build) skips the check with
#              status 77
#   BUILD_DIR  the tree under test; it is installed, stripped as the package
#              strips it, into a scratch prefix, and every ELF file there is
#              read, so a program added to the install rules is checked too
# Only the dynamic section and symbols are read, which stripping keeps.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: check_hardening.sh HARDENED BUILD_DIR" >&2
  exit 2
fi
hardened=$1
build_dir=$2
if [ "$hardened" != 1 ]; then
  echo "skipped: a Debug, sanitizer or fuzzer build is not hardened"
  exit 77
fi
if ! command -v readelf >/dev/null 2>&1; then
  echo "FAIL: readelf (binutils) is not installed"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
if ! out=$(cmake --install "$build_dir" --prefix "$prefix" --strip 2>&1); then
  echo "FAIL: cmake --install: $out"
  exit 1
fi
programs=()
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && programs+=("$file")
done < <(find "$prefix" -type f -print0 | sort -z)
if [ ${#programs[@]} -eq 0 ]; then
  echo "FAIL: the install holds no program"
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for program in "${programs[@]}"; do
  name=${program#"$prefix"/}
  before=$failures
  if ! headers=$(readelf -lW "$program" 2>&1); then
    fail "$name: not a readable ELF file: $headers"
    continue
  fi
  dynamic=$(readelf -dW "$program" 2>&1)
  symbols=$(readelf -W --dyn-syms "$program" 2>&1)

  grep -q '^ *GNU_RELRO ' <<<"$headers" || fail "$name: no GNU_RELRO program header (link with -z relro)"
  # -z now sets BIND_NOW in FLAGS and NOW in FLAGS_1; either binds at start-up.
  grep -Eq '\(BIND_NOW\)|\(FLAGS\) .*\bBIND_NOW\b|\(FLAGS_1\) .*\bNOW\b' <<<"$dynamic" ||
    fail "$name: symbols are bound lazily (link with -z now)"
  grep -Eq ' __stack_chk_fail(@|$)' <<<"$symbols" ||
    fail "$name: no reference to __stack_chk_fail (compile with -fstack-protector-strong)"
  fortified=$(grep -Eo ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" | grep -v '__stack_chk' | tr -d ' @' | head -n 1)
  [ -n "$fortified" ] || fail "$name: no checked __*_chk function (compile with -D_FORTIFY_SOURCE and optimisation)"
  [ "$failures" -eq "$before" ] && echo "$name: full RELRO, stack protector, $fortified"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
