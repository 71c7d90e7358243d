#!/bin/bash
# Golden test of quillmoor-decode: decodes the committed fixture articles in a scratch
# directory and compares the printed lines (and the exit status) with decode_golden.txt.
#   decode_golden.sh TOOL FIXTURES_DIR GOLDEN_FILE
set -euo pipefail
tool=$(realpath "$1") fixtures=$(realpath "$2") golden=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$fixtures"/sharutils_uu.art "$fixtures"/uuenview_xx.art "$fixtures"/mpack_base64.art .
cp "$fixtures"/uuenview_yenc.art .
printf 'Subject: words\n\nno attachment here\n' >plain.art
# The yEnc article under another name with the first character of a data line doubled: the
# file is kept, with its CRC and size errors told.
LC_ALL=C sed -e 's/name=holiday.rar/name=damaged.rar/' -e '9s/^./&&/' uuenview_yenc.art >damaged.art
{
  "$tool" -o out sharutils_uu.art uuenview_xx.art mpack_base64.art 2>/dev/null || echo "exit $?"
  "$tool" -o out uuenview_yenc.art damaged.art 2>/dev/null || echo "exit $?"
  cmp out/holiday.rar "$fixtures"/holiday.rar.orig && echo "holiday.rar identical"
  "$tool" -o out sharutils_uu.art plain.art 2>/dev/null || echo "exit $?"
  "$tool" 2>&1 || echo "exit $?"
  cmp out/sunset.jpg "$fixtures"/sunset.jpg.orig && echo "sunset.jpg identical"
  test ! -e out/sunset000.jpg && echo "repost removed"
  cut -d' ' -f1,3- decodes
} >actual.txt
diff -u "$golden" actual.txt
