#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that a desktop finds the programs, the
# menu entry and its icon there.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
for file in bin/quillmoor bin/quillmoor-harvest bin/quillmoor-decode \
            share/applications/quillmoor.desktop share/icons/hicolor/scalable/apps/quillmoor.svg \
            share/quillmoor/help/help.html; do
  if [[ ! -e "$prefix/$file" ]]; then
    echo "missing after install: $file"
    status=1
  fi
done
for program in quillmoor quillmoor-harvest quillmoor-decode; do
  [[ -x "$prefix/bin/$program" ]] || { echo "not executable: $program"; status=1; }
done
entry="$prefix/share/applications/quillmoor.desktop"
if [[ -e "$entry" ]]; then
  grep -qx 'Exec=quillmoor' "$entry" || { echo "desktop entry does not start quillmoor"; status=1; }
  grep -qx 'Icon=quillmoor' "$entry" || { echo "desktop entry names another icon"; status=1; }
  grep -qx 'Type=Application' "$entry" || { echo "desktop entry is not an application"; status=1; }
fi
[[ $status -eq 0 ]] && echo "install places programs, desktop entry, icon and help page"
exit $status
