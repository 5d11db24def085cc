#!/usr/bin/env python3
"""Write-project + read-project cycles through zelvane-cli against an emulated controller that
loses a share of its replies to every command (not part of CI).

Each cycle starts a fresh controller (its own seed), writes a project of random programs and
reads it back (extra zelvane-cli module options from $ZLV_SOAK_CLI_ARGS, e.g.
"--timeout-factor 3"). A cycle completes exactly (both commands succeed and every program comes back
byte for byte), ends with a clean error (a command exits non-zero), or is a silent corruption
(both succeed but the bytes differ). Usage: lan_soak.py [CYCLES] [LOSS_PERCENT] [BUILD_DIR]
"""

import json
import os
import random
import subprocess
import sys
import tempfile
import time


def programs(path):
    out = subprocess.run([CLI, "project", "show", "--json", path], capture_output=True, text=True)
    entries = json.loads(out.stdout)["entries"]
    return [(e["name"], e["cat_num"], e["binary"]) for e in entries]


def cycle(seed, loss, tmp):
    rng = random.Random(seed)
    files = []
    for i in range(4):
        f = os.path.join(tmp, "p%d.bin" % i)
        with open(f, "wb") as fh:
            fh.write(bytes(rng.getrandbits(8) for _ in range(rng.randint(100, 6000))))
        files.append(f)
    src = os.path.join(tmp, "in.zvp")
    back = os.path.join(tmp, "out.zvp")
    args = [CLI, "project", "create", src]
    for f in files:
        args += ["--binary", f]
    subprocess.run(args, check=True, capture_output=True)
    emu = subprocess.Popen([EMU, "--lan", "127.0.0.1:0", "--smp-status", "0x9C",
                            "--seed", str(seed), "--busy-us", "200", "--lan-lose", str(loss)],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        where = emu.stdout.readline().split()[-1]
        lan = ["module", "--lan", where] + os.environ.get("ZLV_SOAK_CLI_ARGS", "").split()
        w = subprocess.run([CLI] + lan + ["write-project", src], capture_output=True, text=True)
        if w.returncode != 0:
            return "error", "write: " + w.stderr.strip().splitlines()[-1]
        r = subprocess.run([CLI] + lan + ["read-project", back], capture_output=True, text=True)
        if r.returncode != 0:
            return "error", "read: " + r.stderr.strip().splitlines()[-1]
        return ("exact", "") if programs(src) == programs(back) else ("CORRUPT", "")
    finally:
        emu.terminate()
        emu.wait()


cycles = int(sys.argv[1]) if len(sys.argv) > 1 else 20
loss = int(sys.argv[2]) if len(sys.argv) > 2 else 10
build = sys.argv[3] if len(sys.argv) > 3 else "build"
CLI = os.path.join(build, "src/cli/zelvane-cli")
EMU = os.path.join(build, "src/emulator/zelvane-emulator")
tally = {"exact": 0, "error": 0, "CORRUPT": 0}
started = time.time()
for seed in range(1, cycles + 1):
    with tempfile.TemporaryDirectory() as tmp:
        kind, why = cycle(seed, loss, tmp)
    tally[kind] += 1
    print("cycle %d: %s %s" % (seed, kind, why), flush=True)
print("%d cycles at %d%% lost replies: %d exact, %d clean errors, %d silent corruptions (%.0f s)"
      % (cycles, loss, tally["exact"], tally["error"], tally["CORRUPT"], time.time() - started))
