#!/usr/bin/python3
"""A stand-in for quillmoor-harvest, used only to test the e2e driver itself.

It harvests the configured group the crude way (whole articles through
uudeview) and honours the filter file and the harvest position, so that
run_e2e.sh can be shown to pass on a correct harvest and to fail on a wrong
one: STANDIN_BREAK=repost|filter|position|missing makes it misbehave.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import nntplib

brk = os.environ.get("STANDIN_BREAK", "")
cfg = open("quillmoor.cfg").read().splitlines()
val = lambda k: next(l.strip()[len(k) + 1:] for l in cfg if l.strip().startswith(k + "="))
out_root, flt, log = val("OutputDir"), val("FilterFile"), val("LogFile")
host = val("Name").split(",")[0]
gi = next(i for i, l in enumerate(cfg) if l.strip().startswith("Group="))
gname, gnext, *rest = cfg[gi].strip()[len("Group="):].split(",")
filters = [l.strip().lower() for l in open(flt) if l.strip()]
if brk == "filter":
    filters = []

s = nntplib.NNTP(host, 119, readermode=False)
_, _, first, last, _ = s.group(gname)
tmp = tempfile.mkdtemp()
names = []
for n in range(max(first, int(gnext) + 1), last + 1):
    _, head = s.head(n)
    if any(f in b"\n".join(head.lines).decode("latin-1").lower() for f in filters):
        continue
    p = os.path.join(tmp, f"{n:06d}")
    open(p, "wb").write(b"\n".join(s.article(n)[1].lines) + b"\n")
    names.append(p)
s.quit()
dec = os.path.join(tmp, "out")
os.makedirs(dec)
subprocess.run(["uudeview", "-i", "-o", "-q", "-p", dec] + names, check=True, capture_output=True)
gdir = os.path.join(out_root, gname)
os.makedirs(gdir, exist_ok=True)
for f in glob.glob(os.path.join(dec, "*")):
    if brk == "missing" and f.endswith("delta.bin"):
        continue
    shutil.copy(f, gdir)
    if brk == "repost" and f.endswith("alpha.bin"):
        shutil.copy(f, os.path.join(gdir, "alpha_1.bin"))
shutil.rmtree(tmp)
pos = last - 1 if brk == "position" else last
cfg[gi] = "    Group=" + ",".join([gname, str(pos)] + rest)
open("quillmoor.cfg", "w").write("\n".join(cfg) + "\n")
open(log, "a").write(f"stand-in harvest of {gname} {first}-{last}\n")
