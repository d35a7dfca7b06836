"""What the bench scripts share: the mixed 16 MB input, whole-process timing
with hyperfine, peak RSS with GNU time, and the board's virtual time set
against the datasheet.

Run as a script it prints the virtual-time breakdown of one run record:
    python3 bench/benchlib.py breakdown PART BOARD_DIR/last-run.txt
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Typical times of the board's part models: program (us per byte), erase unit
# (bytes), erase (ms per unit), the same figures as src/board/part_table.cpp;
# then the write cycles the program's commands take for one program and one
# erase (JEDEC: three unlock cycles and the data or three more; firmware hub:
# 40h and the data, or read-array, clear-status, 20h, D0h).
DATASHEET = {
    "SST 39SF040": (14, 4096, 18, 4, 6),
    "SST 49LF004": (14, 4096, 18, 4, 6),
    "SST 49LF004A": (14, 4096, 18, 4, 6),
    "MOSEL V29C51004T/SYNCMOS F29C51004T": (14, 1024, 18, 4, 6),
    "SST SST28SF040A": (35, 256, 2, 2, 2),
    "AMD 29F040B": (7, 65536, 1000, 4, 6),
    "MXIC 29F040": (7, 65536, 1000, 4, 6),
    "EON EN29F040": (7, 65536, 1000, 4, 6),
    "Intel 82802AB": (10, 65536, 1000, 2, 4),
    "ST M50FW040": (10, 65536, 1000, 2, 4),
}


def board_cycle_ns():
    """The bus and port cycle times the board charges, read from its source."""
    text = open(os.path.join(ROOT, "src/board/machine.h")).read()
    bus = int(re.search(r"BUS_CYCLE_NS = (\d+)", text).group(1))
    port = int(re.search(r"PORT_CYCLE_NS = (\d+)", text).group(1))
    return bus, port


def mixed_input(path, size=16 << 20, chunk=64 << 10):
    """Half machine code (executables), half text (licences, copyright notes,
    C headers), interleaved in 64 KB chunks, each source in a fixed order."""
    half = size // 2

    def gather(command):
        out = subprocess.run(["bash", "-c", command + f" | head -c {half}"], capture_output=True).stdout
        if len(out) < half:
            sys.exit(f"bench: could not gather {half} bytes from: {command}")
        return out

    code = gather("find /usr/bin /usr/lib -maxdepth 1 -type f -size +100k 2>/dev/null | sort | xargs cat 2>/dev/null")
    text = gather("{ find /usr/share/common-licenses -type f; find /usr/share/doc -type f -name 'copyright';"
                  "  find /usr/include -type f -name '*.h'; } 2>/dev/null | sort | xargs cat 2>/dev/null")
    with open(path, "wb") as f:
        for at in range(0, half, chunk):
            f.write(code[at:at + chunk])
            f.write(text[at:at + chunk])


def pack_member(data, member, romkit):
    """The 16 MB member, packed by jlha when it is there (else by romkit); the packer's name."""
    if shutil.which("jlha"):
        work = os.path.dirname(member)
        if os.path.exists(member):
            os.remove(member)
        subprocess.run(["jlha", "a0q", os.path.basename(member), os.path.relpath(data, work)], cwd=work,
                       check=True, stdout=subprocess.DEVNULL)
        return "jlha"
    subprocess.run([romkit, "pack", data, "-o", member, "--method", "lh5"], check=True)
    return "romkit"


def hyperfine(commands, runs=10, prepare=None, warmup=1):
    """Median wall time, standard deviation and mean CPU time (user + system)
    in seconds of each named command, all in one hyperfine run. The median:
    on a shared machine a few runs take several times as long, and on a run of
    25 ms those few would make up most of a mean. `commands` is a list of
    (name, shell-free command line); `prepare` one command for all, or one
    each."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        args = ["hyperfine", "-N", "-w", str(warmup), "-r", str(runs), "--export-json", out.name, "--style", "none"]
        for step in [prepare] if isinstance(prepare, str) else prepare or []:
            args += ["--prepare", step]
        for name, line in commands:
            args += ["-n", name, line]
        # Its warnings about outliers would break up the table; a failure still shows.
        done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit(f"bench: hyperfine failed:\n{done.stderr}")
        results = json.load(open(out.name))["results"]
    return {r["command"]: (r["median"], r["stddev"] or 0.0, r["user"] + r["system"]) for r in results}


def peak_rss_kb(argv, env=None, cwd=None, prepare=None, runs=3):
    """The smallest peak RSS over a few runs, in KB, as GNU time reports it."""
    best = None
    for _ in range(runs):
        if prepare:
            subprocess.run(["bash", "-c", prepare], check=True)
        r = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        kb = int(r.stderr.strip().splitlines()[-1])
        best = kb if best is None else min(best, kb)
    return best


def virtual_time_breakdown(part, record):
    """The record's virtual time beside the datasheet sum of the operations it
    counts, with what makes up the difference; a list of (label, seconds)."""
    program_us, _, erase_ms, program_writes, erase_writes = DATASHEET[part]
    bus_ns, port_ns = board_cycle_ns()
    m = re.search(r"bus cycles: (\d+) reads, (\d+) writes", record)
    reads, writes = int(m.group(1)), int(m.group(2))
    ports = int(re.search(r"port cycles: (\d+)", record).group(1))
    ops = dict((k, int(v)) for v, k in ((m.group(2), m.group(1)) for m in
               re.finditer(r"([a-z-]+) (\d+)", re.search(r"chip operations: (.*)", record).group(1))))
    programs = ops.get("program", 0)
    erases = sum(v for k, v in ops.items() if k.endswith("erase"))
    virtual = float(re.search(r"virtual time: ([0-9.]+) s", record).group(1))
    # In brackets that wrote, every cycle but the commands' own is a poll;
    # brackets that only read, read the chip back.
    poll_reads = sum(int(r) for r, w in re.findall(r"bracket \d+: (\d+) chip reads?, (\d+) chip writes?", record)
                     if int(w) != 0)
    command_writes = programs * program_writes + erases * erase_writes
    program_s = programs * program_us / 1e6
    erase_s = erases * erase_ms / 1e3
    commands_s = command_writes * bus_ns / 1e9
    polls_s = (poll_reads + writes - command_writes) * bus_ns / 1e9 - program_s
    waits_s = ports * port_ns / 1e9 - erase_s
    readback_s = (reads - poll_reads) * bus_ns / 1e9
    rest = virtual - (program_s + erase_s + commands_s + polls_s + waits_s + readback_s)
    return [
        ("datasheet sum", program_s + erase_s,
         f"{programs} programs x {program_us} us + {erases} erases x {erase_ms} ms"),
        ("+ command cycles", commands_s, f"{command_writes} command writes x {bus_ns} ns"),
        ("+ toggle/status polls", polls_s,
         f"{poll_reads} reads and {writes - command_writes} writes x {bus_ns} ns, less the programming time"),
        ("+ erase wait granularity", waits_s, f"{ports} port cycles (refresh delays) x {port_ns} ns, less the erase time"),
        ("+ read-back", readback_s, f"{reads - poll_reads} reads in brackets that wrote nothing"),
        ("+ the rest", rest, "firmware calls (SMI, INT 15h)"),
        ("= board's virtual time", virtual, ""),
    ]


def print_breakdown(rows):
    for label, seconds, how in rows:
        print(f"  {label:26} {seconds:9.3f} s   {how}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "breakdown":
        print_breakdown(virtual_time_breakdown(sys.argv[2], open(sys.argv[3]).read()))
    else:
        sys.exit(__doc__)
