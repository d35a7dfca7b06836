#!/bin/sh
# Makes the fuzz targets' seed corpora in OUT (one folder per target) from
# the sample images, their descriptions and short hand-written cases, with
# the normal build's romkit and vboard:
#   scripts/fuzz-seeds.sh BUILD OUT
# Each input format is the one its target's source file describes.
set -eu
cd "$(dirname "$0")/.."
build=$1
out=$2
romkit=$build/romkit
for need in "$romkit" "$build/vboard"; do
    [ -x "$need" ] || { echo "fuzz-seeds: $need is missing; run make build first" >&2; exit 1; }
done
rm -rf "$out"
for target in lh5_decoder romkit_info lzh_archive command_line dmi_writeback update; do
    mkdir -p "$out/$target"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Bytes given as numbers, written raw.
bytes() { for b in "$@"; do printf "\\$(printf '%03o' $((b & 255)))"; done; }
le16() { bytes $(($1)) $(($1 >> 8)); }
le24() { bytes $(($1)) $(($1 >> 8)) $(($1 >> 16)); }
le32() { bytes $(($1)) $(($1 >> 8)) $(($1 >> 16)) $(($1 >> 24)); }
# COUNT bytes of FILE from OFFSET.
cut_bytes() { dd if="$1" bs=1 skip=$(($2)) count=$(($3)) 2>/dev/null; }
size_of() { wc -c <"$1" | tr -d ' '; }
info() { "$romkit" info "$1"; }
hex() { echo "0x$1" | sed 's/h$//'; }

# The samples in the order the targets number them (their names, sorted).
samples=$(cd samples && LC_ALL=C ls ./*.ini | sed 's|^\./||; s|\.ini$||')
sample_index() { echo "$samples" | grep -nx "$1" | cut -d: -f1 | awk '{print $1 - 1}'; }
rom() { echo "$build/samples/$1.rom"; }
# How many of the board's parts hold SIZE bytes.
parts_of() { "$build/vboard" parts | awk -v kb=$(($1 / 1024)) 'NR > 1 && $(NF - 1) == kb' | wc -l | tr -d ' '; }
# Offset of the decompression block, and of a record in it (none: empty).
decomp_at() { hex "$(info "$1" | sed -n 's/^decompression block: \([0-9A-F]*h\).*/\1/p')"; }
record_at() {
    at=$(info "$1" | sed -n "s/^\\*$2\\*: +\\([0-9A-F]*h\\).*/\\1/p")
    [ -n "$at" ] && echo $(($(decomp_at "$1") + $(hex "$at")))
}

for name in $samples; do
    image=$(rom "$name")
    cp "$image" "$out/romkit_info/$name.rom"
    # Each module as the decoder meets it, with what follows it in the image;
    # of the main modules, which take long to decode, only the default board's.
    info "$image" | sed -n 's/^module \([0-9A-F]*h\): .* packed \([0-9]*\) .*/\1 \2/p' | while read -r at packed; do
        [ "$packed" -lt 16384 ] || [ "$name" = board256 ] || continue
        cut_bytes "$image" "$(hex "$at")" $((packed + 64)) >"$out/lh5_decoder/$name-$at"
        { cut_bytes "$image" "$(hex "$at")" $((packed + 64)); bytes 0; } >"$out/lzh_archive/$name-$at"
    done
done

# Archives: romkit's own, and jlha's of every header level where it is installed.
for file in samples/board256.ini samples/README.md README.md; do
    label=$(basename "$file")
    "$romkit" pack "$file" -o "$out/lzh_archive/pack-$label" >/dev/null
    "$romkit" pack "$file" -o "$out/lzh_archive/pack-lh0-$label" --method lh0 >/dev/null
    cp "$out/lzh_archive/pack-$label" "$out/lh5_decoder/pack-$label"
    if command -v jlha >/dev/null 2>&1; then
        for level in 0 1 2; do
            (cd "$tmp" && rm -f a.lzh && cp "$OLDPWD/$file" "$label" && jlha "a${level}q" a.lzh "$label" >/dev/null)
            cp "$tmp/a.lzh" "$out/lzh_archive/jlha$level-$label"
        done
    fi
done

# Command lines: arguments ended by NUL, a second NUL, the response file.
line() { printf '%s\0' "$@"; }
cl=$out/command_line
line /AUTO:bios.rom /PN /C /RESET >"$cl/update"
line -auto:BIOS.ROM -check -cdmi -cescd -resetmessage >"$cl/lower-case"
line /DUMP:save.rom >"$cl/dump"
line /DEV >"$cl/devices"
line /? >"$cl/help"
line /IDMI '/DMS:Vorn Systems' /DPS:VB-440LX /DVS:1.0 /DSS:VB440-000001 /DUS:00112233445566778899AABBCCDDEEFF >"$cl/dmi-system"
line /DMM:Vorn /DPM:VB /DVM:A /DSM:B /DMC:C /DVC:D /DSC:E /DPC:F /DO1:one /DO9:nine >"$cl/dmi-board"
line /T0101:Vorn /T0188:0123456789ABCDEF0123456789ABCDEF /TB084:0123456789AB /T0380:00FF /UUID:seed >"$cl/dmi-types"
line /AUTO:bios.rom @r >"$cl/response"
printf '\0/PN\r\n# a comment\r\n   /DMS:Vorn Systems  \r\n/DPS:A\rB\n\t/C\n' >>"$cl/response"
line @r /RESET >"$cl/response-ctrl-z"
printf '\0/AUTO:bios.rom\n/CDMI\032/DMS:after the end\n' >>"$cl/response-ctrl-z"
line @r >"$cl/response-nested"
printf '\0/PN\n@r\n' >>"$cl/response-nested"
line @r >"$cl/response-long-line"
printf '\0/DO1:%0118d/DO2:rest\n' 0 >>"$cl/response-long-line"

# DMI write-back: chip sample, part, operation (0 update, 1 clear DMI, 2
# clear ESCD), the map, items (id, length, text).
dmi_seed() { # NAME SAMPLE PART OPERATION
    bytes "$(sample_index "$2")" "$3" "$4"
    map=$(info "$(rom "$2")" | sed -n 's/^area map: //p')
    case $map in
    combined*)
        set -- $(echo "$map" | sed 's/combined \([0-9A-F]*h\) length \([0-9A-F]*h\).*/\1 \2/')
        bytes 1; le32 "$(hex "$1")"; le32 "$(hex "$2")"; le32 "$(hex "$1")"; le32 "$(hex "$2")" ;;
    *)
        set -- $(echo "$map" | sed 's/dmi \([0-9A-F]*h\) length \([0-9A-F]*h\), escd \([0-9A-F]*h\) length \([0-9A-F]*h\).*/\1 \2 \3 \4/')
        bytes 0; le32 "$(hex "$1")"; le32 "$(hex "$2")"; le32 "$(hex "$3")"; le32 "$(hex "$4")" ;;
    esac
    bytes 2; le16 0x0102; bytes 5; printf 'VB-99'; le16 0x0188; bytes 32; printf '0123456789ABCDEF0123456789ABCDEF'
}
n=0
for name in $samples; do
    size=$(size_of "$(rom "$name")")
    for operation in 0 1 2; do
        dmi_seed "$name" "$name" $(((n * 7) % $(parts_of "$size"))) $operation >"$out/dmi_writeback/$name-$operation"
        n=$((n + 1))
    done
done

# Update: chip sample, file sample, part, options (1 /CDMI, 2 /CESCD,
# 4 /CHECK, 8 /PN, 16 /C), file size in 128 KB units, patches.
update_seed() { bytes "$(sample_index "$1")" "$(sample_index "$2")" "$3" "$4" "${5:-0}"; }
# A patch that writes the bytes a record already holds, for the fuzzer to change.
same_bytes() { # IMAGE OFFSET LENGTH CHIP-BIT
    size=$(size_of "$1")
    bytes $(($4 | ($3 - 1))); le24 $((size - 1 - $2)); cut_bytes "$1" "$2" "$3"
}
record_patches() { # IMAGE CHIP-BIT
    same_bytes "$1" "$(record_at "$1" BBSS)" 28 "$2"
    bbsn=$(record_at "$1" BBSN || true)
    [ -z "$bbsn" ] || same_bytes "$1" "$bbsn" 38 "$2"
}
# Every part with a sample of its size (the next sample of that size as the file).
n=0
for size in 131072 262144 524288 1048576; do
    names=""
    for name in $samples; do [ "$(size_of "$(rom "$name")")" = "$size" ] && names="$names $name"; done
    set -- $names
    count=$#
    parts=$(parts_of "$size")
    part=0
    while [ "$part" -lt "$parts" ]; do
        chip=$(echo $names | cut -d' ' -f$((part % count + 1)))
        file=$(echo $names | cut -d' ' -f$(((part + 1) % count + 1)))
        update_seed "$chip" "$file" "$part" $((n % 32)) >"$out/update/$size-part$part"
        part=$((part + 1))
        n=$((n + 1))
    done
done
# The layouts meeting each other, and the area records open to change.
update_seed board256 board256-new 11 3 >"$out/update/split-cdmi-cescd"
update_seed board256 combined256 11 0 >"$out/update/split-to-combined"
update_seed combined256 board256 11 1 >"$out/update/combined-to-split"
update_seed board256 board128 11 0 >"$out/update/smaller-file"
update_seed board512 board256 0 0 4 >"$out/update/file-padded"
update_seed board256 other256 11 8 >"$out/update/other-model"
{ update_seed board256 board256-new 11 3; record_patches "$(rom board256-new)" 0; record_patches "$(rom board256)" 128; } >"$out/update/split-records"
{ update_seed combined256 combined256 11 1; record_patches "$(rom combined256)" 0; record_patches "$(rom combined256)" 128; } >"$out/update/combined-records"
{ update_seed board512 board512 0 2; record_patches "$(rom board512)" 0; } >"$out/update/512-records"
{ update_seed board1m board1m 0 3; record_patches "$(rom board1m)" 0; } >"$out/update/1m-records"

for target in lh5_decoder romkit_info lzh_archive command_line dmi_writeback update; do
    echo "$target: $(ls "$out/$target" | wc -l | tr -d ' ') seeds"
done
