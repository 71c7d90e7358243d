#!/usr/bin/python3
"""Reads the posted test articles back from the loopback news server.

Proves the server side of the end-to-end harness without the harvester:
the group holds exactly what the manifest says, XHDR gives every article's
Lines and Subject, bodies come back byte for byte, sharutils uudecode
restores the single-part uuencoded file, uudeview restores every file the
harvest must decode, and the login port refuses readers until AUTHINFO.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import nntplib

results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(f"{'PASS' if ok else 'FAIL'}: {name}" + (f" ({detail})" if detail and not ok else ""))
    return ok


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def saved_body(workdir, rec):
    text = open(os.path.join(workdir, rec["saved_as"]), encoding="latin-1").read()
    return text.split("\n\n", 1)[1].split("\n")[:-1]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--workdir", required=True, help="folder holding manifest.json from post_articles.py")
    ap.add_argument("--auth-port", type=int, default=int(os.environ.get("QM_AUTH_PORT", "1119")))
    ap.add_argument("--auth-user", default=os.environ.get("QM_AUTH_USER", "harvester"))
    ap.add_argument("--auth-pass", default=os.environ.get("QM_AUTH_PASS", "quill-secret"))
    args = ap.parse_args()

    m = json.load(open(os.path.join(args.workdir, "manifest.json")))
    host, port = m["server"].rsplit(":", 1)
    port = int(port)
    group = m["group"]
    arts = m["articles"]
    by_num = {a["number"]: a for a in arts}
    files = {f["name"]: f for f in m["files"]}

    s = nntplib.NNTP(host, port, readermode=False)
    bodies = {}
    try:
        check("greeting allows posting on the open port", s.getwelcome().startswith("200"), s.getwelcome())
        _, count, first, last, _ = s.group(group)
        check(f"GROUP {group} spans the posted articles",
              (count, first, last) == (len(arts), m["first_article"], m["last_article"]),
              f"server {count} {first}-{last}, manifest {len(arts)} {m['first_article']}-{m['last_article']}")

        _, lines = s.xhdr("Lines", f"{first}-{last}")
        got = {int(n): v for n, v in lines}
        want = {a["number"]: str(a["lines"]) for a in arts}
        check("XHDR Lines gives every article's body line count", got == want, f"got {got}, want {want}")

        _, subjects = s.xhdr("Subject", f"{first}-{last}")
        got = {int(n): v for n, v in subjects}
        want = {a["number"]: a["subject"] for a in arts}
        check("XHDR Subject matches what was posted", got == want, f"got {got}")

        mismatched = []
        for n, rec in sorted(by_num.items()):
            _, info = s.body(n)
            bodies[n] = [l.decode("latin-1") for l in info.lines]
            if bodies[n] != saved_body(args.workdir, rec):
                mismatched.append(n)
        check("BODY returns every article as posted", not mismatched, f"differ: {mismatched}")

        articles = {n: b"\n".join(s.article(n)[1].lines) + b"\n" for n in by_num}
    finally:
        s.quit()

    tmp = tempfile.mkdtemp(prefix="qm-check-")
    try:
        # Round trip through sharutils: the first uuencoded single-part post.
        rec = next(a for a in arts if a["kind"] == "uuencode single")
        body = os.path.join(tmp, "alpha.uue")
        with open(body, "w", encoding="latin-1") as f:
            f.write("\n".join(bodies[rec["number"]]) + "\n")
        out = os.path.join(tmp, "alpha.out")
        r = subprocess.run(["uudecode", "-o", out, body], capture_output=True, text=True)
        data = open(out, "rb").read() if r.returncode == 0 and os.path.exists(out) else b""
        check(f"uudecode restores {rec['file']} from article {rec['number']}",
              sha256(data) == files[rec["file"]]["sha256"], r.stderr.strip() or "checksum differs")

        # A reference decoder over the whole group must restore every file.
        art_dir = os.path.join(tmp, "articles")
        dec_dir = os.path.join(tmp, "decoded")
        os.makedirs(art_dir)
        os.makedirs(dec_dir)
        for n, raw in articles.items():
            with open(os.path.join(art_dir, f"{n:06d}"), "wb") as f:
                f.write(raw)
        r = subprocess.run(["uudeview", "-i", "-o", "-q", "-p", dec_dir] +
                           [os.path.join(art_dir, p) for p in sorted(os.listdir(art_dir))],
                           capture_output=True, text=True)
        for name, f in files.items():
            path = os.path.join(dec_dir, name)
            data = open(path, "rb").read() if os.path.exists(path) else b""
            check(f"uudeview decodes {name} ({f['encoding']})", sha256(data) == f["sha256"],
                  "missing" if not data else "checksum differs")
    finally:
        shutil.rmtree(tmp)

    # The login port: nothing without AUTHINFO, everything with it.
    s = nntplib.NNTP(host, args.auth_port, readermode=False)
    try:
        try:
            s.group(group)
            refused = ""
        except nntplib.NNTPError as e:
            refused = str(e)
        check(f"port {args.auth_port} refuses GROUP before login with 480", refused.startswith("480"), refused)
        s.login(args.auth_user, args.auth_pass, usenetrc=False)
        _, _, _, alast, _ = s.group(group)
        check(f"port {args.auth_port} serves the group after AUTHINFO", alast == m["last_article"], f"last {alast}")
    finally:
        s.quit()

    passed = sum(results)
    failed = len(results) - passed
    # run_e2e.sh prints one closing tally for all steps
    if not os.environ.get("QM_E2E_NESTED"):
        print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
