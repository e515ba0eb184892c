#!/bin/sh
# A stand-in for the e-invoice sending program, for the tests: it "sends"
# every e-invoice file waiting in the data directory's KSEF/EXPORT folder and
# writes the numbers file KSEF/NUMERY/wysylkaYYMM.csv the way the real one
# does: date;file name;(unused);assigned number.
#
#   ksef_csv_wysylka.sh DATA_DIR YYMM [--zly NAME] [--dopisz LINE]...
#
# The number is the seller's NIP (first <NIP> of the file), the invoice date
# (<P_1>) and twelve hexadecimal digits from the file name's checksum, in the
# official pattern. --zly NAME gives that file a malformed number;
# --dopisz LINE appends LINE verbatim (a damaged line for the tests).
set -eu
dir=$1
okres=$2
shift 2
zly=""
dopiski=""
while [ $# -gt 0 ]; do
  case $1 in
    --zly) zly=$2; shift 2 ;;
    --dopisz) dopiski="$dopiski$2
"; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

# Folders as the program writes them (any case on disk).
export_dir=$(find "$dir" -maxdepth 2 -type d -ipath "$dir/ksef/export" | head -n 1)
ksef_dir=$(find "$dir" -maxdepth 1 -type d -iname ksef | head -n 1)
[ -n "$ksef_dir" ] || ksef_dir="$dir/ksef"
numery=$(find "$ksef_dir" -maxdepth 1 -type d -iname numery | head -n 1)
[ -n "$numery" ] || { numery="$ksef_dir/numery"; mkdir -p "$numery"; }
out="$numery/wysylka$okres.csv"
tmp="$out.tmp"
: > "$tmp"
if [ -n "$export_dir" ]; then
  for f in "$export_dir"/*; do
    [ -f "$f" ] || continue
    case $(basename "$f" | tr 'a-z' 'A-Z') in *.XML) ;; *) continue ;; esac
    nazwa=$(basename "$f" | tr 'a-z' 'A-Z')
    data=$(sed -n 's:.*<P_1>\([0-9-]*\)</P_1>.*:\1:p' "$f" | head -n 1)
    nip=$(sed -n 's:.*<NIP>\([0-9]*\)</NIP>.*:\1:p' "$f" | head -n 1)
    hex=$(printf '%s' "$nazwa" | md5sum | tr 'a-f' 'A-F' | cut -c1-14)
    numer="$nip-$(echo "$data" | tr -d '-')-$(echo "$hex" | cut -c1-12)-$(echo "$hex" | cut -c13-14)"
    [ "$nazwa" = "$zly" ] && numer="$nip-$(echo "$data" | tr -d '-')-XYZ"
    printf '%s;%s;;%s;OK\r\n' "$data" "$nazwa" "$numer" >> "$tmp"
  done
fi
printf '%s' "$dopiski" | while IFS= read -r l; do printf '%s\r\n' "$l" >> "$tmp"; done
mv "$tmp" "$out"
