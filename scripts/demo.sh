#!/bin/sh
# make demo: a fresh virtual board running the VB-440LX BIOS 1.00 is updated
# with the same board's BIOS 1.01, reboots into it, and its state is shown.
# DEMO_PACE=1 runs the board at real time, so the progress can be watched.
set -eu
cd "$(dirname "$0")/.."

build=build
board=$build/demo-board
old=$build/samples/board256.rom
new=$build/samples/board256-new.rom
before=$build/demo-before.rom
after=$build/demo-after.rom
pace=${DEMO_PACE:-0}
case $pace in 0 | 1) ;; *) echo "DEMO_PACE is 0 (fast) or 1 (real time), not $pace" >&2; exit 2 ;; esac

for tool in pyreload vboard romkit; do
    [ -x "$build/$tool" ] || { echo "$build/$tool is missing; run make build first" >&2; exit 1; }
done

say() { printf '\n%s\n' "$*"; }
# The running BIOS's date, as vboard show tells it ("bios      version 1.00, date 06/15/1999").
running_date() { "$build/vboard" show "$board" | sed -n 's/^bios .*, date //p'; }
# One area of a chip image: its chip offset and length in bytes.
area_md5() { dd if="$1" bs=4096 skip=$(($2 / 4096)) count=$(($3 / 4096)) 2>/dev/null | md5sum | cut -c1-32; }
dmi_line() { "$build/romkit" info "$1" | grep "^dmi $2h:" | sed 's/^[^"]*//'; }

rm -rf "$board"
say "1. A fresh virtual board, $board, carrying the VB-440LX BIOS 1.00:"
"$build/vboard" create "$board" --image "$old" --set "pace=$pace" >/dev/null
"$build/vboard" show "$board"
"$build/vboard" read "$board" -o "$before" >/dev/null
old_date=$(running_date)
printf 'BIOS date in the running BIOS: %s\n' "$old_date"

say "2. Update the chip with the same board's newer BIOS, keep its DMI and ESCD data,
   clear the CMOS checksum and reset the machine:
   pyreload /AUTO:$new /PN /C /RESET"
# In a terminal pyreload clears it for its screen: give time to read the above.
if [ -t 1 ]; then
    printf '\n   (pyreload clears the terminal for its screen in 3 seconds)\n'
    sleep 3
fi
status=0
PYRELOAD_BOARD=$board "$build/pyreload" "/AUTO:$new" /PN /C /RESET || status=$?
if [ -t 1 ]; then
    printf 'pyreload ended with exit code %s; the demo goes on in 5 seconds.' "$status"
    sleep 5
    printf '\n'
fi
if [ -t 1 ]; then
    say "pyreload ended with exit code $status. Its last screen, as the board kept it
(build/vboard screen $board --plain):"
    "$build/vboard" screen "$board" --plain
else
    say "pyreload ended with exit code $status."
fi
[ "$status" = 0 ] || exit "$status"

say "3. The board rebooted into the new BIOS:"
"$build/vboard" show "$board"
"$build/vboard" read "$board" -o "$after" >/dev/null
printf 'BIOS date in the running BIOS: %s (1.01; it was 1.00'"'"'s %s)\n' "$(running_date)" "$old_date"

# The sample's area map: ESCD at FFFFA000h and DMI at FFFFB000h, 4 KB each, chip offsets 3A000h and 3B000h.
escd_kept=changed
[ "$(area_md5 "$before" 237568 4096)" = "$(area_md5 "$after" 237568 4096)" ] && escd_kept=unchanged
dmi_kept=changed
[ "$(area_md5 "$before" 241664 4096)" = "$(area_md5 "$after" 241664 4096)" ] && dmi_kept=unchanged
say "What the update kept:"
printf '  DMI area  (3B000h, 4 KB): %s; BIOS version string %s\n' "$dmi_kept" "$(dmi_line "$after" 0002)"
printf '                            (the new file carries %s)\n' "$(dmi_line "$new" 0002)"
printf '  ESCD area (3A000h, 4 KB): %s\n' "$escd_kept"
printf '  CMOS: "/C" made its checksum invalid, so the new BIOS loaded its\n'
printf '        defaults at boot and wrote a good checksum (see "boot" above).\n'
say "The board stays in $board;
build/vboard screen $board shows pyreload's last screen again."
