#!/usr/bin/python3
"""Judges one harvest run against the manifest of what was posted.

Checks that every file meant to be decoded sits under OutputDir/<group>/ with
its own name and content, that the repost was not written a second time, that
the filtered sender's file is nowhere, that nothing else was written there,
that the log was kept, and that the configuration's harvest position for the
group equals the group's last article number on the server.
"""
import argparse
import hashlib
import json
import os
import re
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import nntplib

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(f"{'PASS' if ok else 'FAIL'}: {name}" + (f" -- {detail}" if detail and not ok else ""))


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 16), b""):
            h.update(chunk)
    return h.hexdigest()


def cfg_value(lines, key):
    for line in lines:
        if line.strip().startswith(key + "="):
            return line.strip()[len(key) + 1:]
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--harvest-dir", required=True, help="the harvester's working directory")
    ap.add_argument("--exit-code", type=int, required=True, help="the harvester's exit status")
    args = ap.parse_args()

    m = json.load(open(args.manifest))
    group = m["group"]
    cfg_path = os.path.join(args.harvest_dir, "quillmoor.cfg")
    cfg = open(cfg_path, encoding="latin-1").read().splitlines()
    out_root = cfg_value(cfg, "OutputDir") or ""
    group_dir = os.path.join(out_root, group)

    check("harvester exited with status 0", args.exit_code == 0, f"status {args.exit_code}")

    # Everything below OutputDir, by content.
    found = {}
    for root, _, names in os.walk(out_root):
        for n in names:
            p = os.path.join(root, n)
            if os.path.isfile(p):
                found[p] = sha256_file(p)
    by_hash = {}
    for p, h in found.items():
        by_hash.setdefault(h, []).append(p)

    expected = set()
    for f in m["files"]:
        path = os.path.join(group_dir, f["name"])
        copies = by_hash.get(f["sha256"], [])
        if f["expect"] == "decoded":
            expected.add(path)
            ok = os.path.isfile(path) and found.get(path) == f["sha256"]
            detail = ("missing" if not os.path.exists(path) else "content differs") + \
                (f"; same content found at {copies}" if copies and not ok else "")
            check(f"{f['name']} decoded to {group}/{f['name']} ({f['encoding']})", ok, detail)
        if f["reposted"]:
            check(f"{f['name']} repost not written a second time", len(copies) == 1,
                  f"{len(copies)} copies: {copies}")
        if f["expect"] == "filtered":
            named = [p for p in found if os.path.basename(p) == f["name"]]
            check(f"{f['name']} from the filtered sender not written", not copies and not named,
                  f"found {sorted(set(copies + named))}")

    extra = sorted(p for p in found if p not in expected)
    check("nothing else written below OutputDir", not extra, f"unexpected: {extra}")

    log_file = cfg_value(cfg, "LogFile") or ""
    check("log file written", bool(log_file) and os.path.isfile(log_file) and os.path.getsize(log_file) > 0,
          f"{log_file!r} missing or empty")

    host, port = m["server"].rsplit(":", 1)
    s = nntplib.NNTP(host, int(port), readermode=False)
    try:
        _, _, _, last, _ = s.group(group)
    finally:
        s.quit()
    lines = [l.strip() for l in cfg if l.strip().startswith(f"Group={group},")]
    pos = None
    if len(lines) == 1:
        mt = re.match(rf"Group={re.escape(group)},(-?\d+),", lines[0])
        pos = int(mt.group(1)) if mt else None
    check(f"harvest position in quillmoor.cfg equals the group's last article ({last})", pos == last,
          f"config has {lines}")

    passed = sum(results)
    failed = len(results) - passed
    # run_e2e.sh prints one closing tally for all steps
    if not os.environ.get("QM_E2E_NESTED"):
        print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
