#!/usr/bin/python3
"""Posts the end-to-end test articles to the loopback news server.

Random originals (fixed seed) are encoded by real encoders -- sharutils
uuencode, uudeview's uuenview (also for yEnc) and mpack -- and posted with
nntplib, every article with its own Lines: header (nnrpd adds none, and
harvesters read it through XHDR).  A JSON manifest records what was posted and what a harvest
must produce from it.
"""
import argparse
import email.utils
import hashlib
import json
import os
import random
import subprocess
import sys
import time
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import nntplib

POSTER = "Quill Tester <poster@example.invalid>"
SPAMMER = "Spam King <spammer@example.invalid>"
FILTER_STRING = "spammer@example.invalid"

# name, size, how it is posted, what a harvest must do with it
ORIGINALS = [
    ("alpha.bin", 24_000, "uuencode (sharutils), single part; reposted later", "decoded"),
    ("bravo.dat", 9_000, "xxencode (uuenview -x), single part", "decoded"),
    ("charlie.img", 15_000, "MIME base64 (uuenview -b, article headers carry the MIME type)", "decoded"),
    ("delta.bin", 100_000, "uuencode (uuenview -800) in 3 parts, posted out of order", "decoded"),
    ("echo.pak", 12_000, "MIME multipart/mixed base64 (mpack)", "decoded"),
    ("foxtrot.bin", 5_000, "uuencode (sharutils) from the filtered sender", "filtered"),
    ("golf.rar", 80_000, "yEnc (uuenview -y -200) in 4 parts, posted out of order", "decoded"),
]


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def split_article(data):
    """Header lines and body lines of an encoder's RFC 5322 output."""
    lines = data.decode("latin-1").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    lines = [l.rstrip("\r") for l in lines]
    blank = lines.index("")
    return lines[:blank], lines[blank + 1:]


def drop_headers(headers, names):
    """Remove the named fields (with their continuation lines)."""
    out, skipping = [], False
    for h in headers:
        if h[:1] in (" ", "\t"):
            if not skipping:
                out.append(h)
            continue
        skipping = h.split(":", 1)[0].strip().lower() in names
        if not skipping:
            out.append(h)
    return out


def body_lines(data):
    text = data.decode("latin-1")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [l.rstrip("\r") for l in lines]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--host", default=os.environ.get("QM_NNTP_HOST", "127.0.0.1"))
    ap.add_argument("--port", type=int, default=int(os.environ.get("QM_NNTP_PORT", "119")))
    ap.add_argument("--group", default=os.environ.get("QM_GROUP", "alt.binaries.quillmoor.test"))
    ap.add_argument("--workdir", required=True, help="originals, encoded bodies and manifest go here")
    ap.add_argument("--seed", type=int, default=20240611)
    args = ap.parse_args()

    if args.host not in ("127.0.0.1", "::1", "localhost"):
        sys.exit("post_articles.py: refusing to post anywhere but loopback")

    work = os.path.abspath(args.workdir)
    orig_dir = os.path.join(work, "originals")
    enc_dir = os.path.join(work, "encoded")
    for d in (orig_dir, enc_dir):
        os.makedirs(d, exist_ok=True)

    rng = random.Random(args.seed)
    files = {}
    for name, size, how, expect in ORIGINALS:
        data = rng.randbytes(size)
        path = os.path.join(orig_dir, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o644)
        files[name] = {
            "name": name, "size": size, "sha256": hashlib.sha256(data).hexdigest(),
            "encoding": how, "expect": expect, "reposted": False, "articles": [],
        }
    files["alpha.bin"]["reposted"] = True

    def orig(name):
        return os.path.join(orig_dir, name)

    # --- encode with the real tools -------------------------------------
    alpha = run(["uuencode", orig("alpha.bin"), "alpha.bin"], capture_output=True).stdout
    foxtrot = run(["uuencode", orig("foxtrot.bin"), "foxtrot.bin"], capture_output=True).stdout

    # uuenview -o writes BASE.001, BASE.002, ... next to the chosen directory.
    xx_dir = os.path.join(enc_dir, "uuenview-xx")
    os.makedirs(xx_dir, exist_ok=True)
    run(["uuenview", "-x", "-od", xx_dir, orig("bravo.dat")], capture_output=True)
    bravo = open(os.path.join(xx_dir, "bravo.001"), "rb").read()

    split_dir = os.path.join(enc_dir, "uuenview-split")
    os.makedirs(split_dir, exist_ok=True)
    run(["uuenview", "-u", "-800", "-od", split_dir, orig("delta.bin")], capture_output=True)
    delta_parts = sorted(p for p in os.listdir(split_dir) if p.startswith("delta."))
    if len(delta_parts) != 3:
        sys.exit(f"post_articles.py: uuenview made {len(delta_parts)} parts of delta.bin, expected 3")
    delta = [open(os.path.join(split_dir, p), "rb").read() for p in delta_parts]

    yenc_dir = os.path.join(enc_dir, "uuenview-yenc")
    os.makedirs(yenc_dir, exist_ok=True)
    run(["uuenview", "-y", "-200", "-od", yenc_dir, orig("golf.rar")], capture_output=True)
    golf_parts = sorted(p for p in os.listdir(yenc_dir) if p.startswith("golf."))
    if len(golf_parts) != 4:
        sys.exit(f"post_articles.py: uuenview made {len(golf_parts)} yEnc parts of golf.rar, expected 4")
    golf = [open(os.path.join(yenc_dir, p), "rb").read() for p in golf_parts]

    def golf_post(n):
        return dict(kind=f"yEnc part {n}/4", file="golf.rar", part=[n, 4],
                    subject=f'[1/1] - "golf.rar" yEnc ({n:02d}/04)', body=body_lines(golf[n - 1]))

    # uuenview builds the MIME article only when it posts; INEWS points its
    # posting program at a script that keeps the article instead.
    cap_dir = os.path.join(enc_dir, "uuenview-mime")
    os.makedirs(cap_dir, exist_ok=True)
    cap = os.path.join(cap_dir, "capture-inews.sh")
    with open(cap, "w") as f:
        f.write('#!/bin/sh\ncat > "$QM_CAPTURE_FILE"\n')
    os.chmod(cap, 0o755)
    cap_file = os.path.join(cap_dir, "charlie.article")
    env = dict(os.environ, INEWS=cap, QM_CAPTURE_FILE=cap_file)
    run(["uuenview", "-b", "-f", POSTER, "-p", args.group, orig("charlie.img")], env=env,
        capture_output=True)
    charlie_headers, charlie_body = split_article(open(cap_file, "rb").read())
    # Ours replace the posting fields; the MIME fields stay as uuenview wrote them.
    charlie_headers = drop_headers(charlie_headers, {"from", "newsgroups", "subject"})

    mpack_file = os.path.join(enc_dir, "echo.mpack")
    run(["mpack", "-s", "echo.pak", "-o", mpack_file, orig("echo.pak")], capture_output=True)
    echo_headers, echo_body = split_article(open(mpack_file, "rb").read())
    echo_headers = drop_headers(echo_headers, {"subject", "message-id"})

    # --- the articles, in posting order ---------------------------------
    text_body = [
        "This group carries test postings for the harvester.",
        "This article has no attachment and must produce no file.",
        "",
        "-- ",
        "The test poster",
    ]
    posts = [
        golf_post(3),
        dict(kind="uuencode part 2/3", file="delta.bin", part=[2, 3],
             subject="delta.bin (2/3)", body=body_lines(delta[1])),
        dict(kind="uuencode single", file="alpha.bin",
             subject="alpha.bin - uuencoded test file", body=body_lines(alpha)),
        golf_post(1),
        dict(kind="plain text", file=None,
             subject="Welcome to the Quillmoor test group", body=text_body),
        dict(kind="xxencode single", file="bravo.dat",
             subject="bravo.dat - xxencoded test file", body=body_lines(bravo)),
        dict(kind="uuencode part 3/3", file="delta.bin", part=[3, 3],
             subject="delta.bin (3/3)", body=body_lines(delta[2])),
        dict(kind="uuencode single, filtered sender", file="foxtrot.bin", sender=SPAMMER,
             subject="foxtrot.bin - free stuff", body=body_lines(foxtrot)),
        dict(kind="MIME base64 single", file="charlie.img", extra=charlie_headers,
             subject="charlie.img - base64 MIME test file", body=charlie_body),
        golf_post(4),
        dict(kind="MIME multipart/mixed", file="echo.pak", extra=echo_headers,
             subject="echo.pak - mpack test file", body=echo_body),
        dict(kind="uuencode part 1/3", file="delta.bin", part=[1, 3],
             subject="delta.bin (1/3)", body=body_lines(delta[0])),
        dict(kind="uuencode single, repost", file="alpha.bin", repost=True,
             subject="alpha.bin - uuencoded test file (repost)", body=body_lines(alpha)),
        golf_post(2),
    ]

    # A per-run token keeps Message-IDs new when the spool was not emptied.
    token = f"{int(time.time())}.{os.getpid()}"
    start = time.time() - len(posts)
    server = nntplib.NNTP(args.host, args.port, readermode=False)
    try:
        for i, p in enumerate(posts, 1):
            p["message_id"] = f"<qm-e2e.{i}.{token}@quillmoor.test>"
            p["from"] = p.get("sender", POSTER)
            p["lines"] = len(p["body"])
            headers = [
                f"From: {p['from']}",
                f"Newsgroups: {args.group}",
                f"Subject: {p['subject']}",
                f"Message-ID: {p['message_id']}",
                # one second apart, oldest first, so the repost is also later by date
                f"Date: {email.utils.formatdate(start + i)}",
                f"Lines: {p['lines']}",
            ] + p.get("extra", [])
            article = "\r\n".join(headers + [""] + p["body"]) + "\r\n"
            server.post(article.encode("latin-1"))
            with open(os.path.join(enc_dir, f"article.{i:02d}.txt"), "w", encoding="latin-1") as f:
                f.write(article.replace("\r\n", "\n"))
        _, _, first, last, _ = server.group(args.group)
        # nnrpd files posts asynchronously through innd; wait until all show up.
        numbers = {}
        for _ in range(50):
            _, _, first, last, _ = server.group(args.group)
            if last >= first:
                _, hits = server.xhdr("Message-ID", f"{first}-{last}")
                numbers = {mid: int(n) for n, mid in hits}
            if all(p["message_id"] in numbers for p in posts):
                break
            time.sleep(0.2)
        else:
            sys.exit("post_articles.py: not every posted article appeared in the group")
    finally:
        server.quit()

    articles = []
    for i, p in enumerate(posts, 1):
        rec = {
            "number": numbers[p["message_id"]], "message_id": p["message_id"],
            "subject": p["subject"], "from": p["from"], "lines": p["lines"],
            "kind": p["kind"], "file": p["file"], "saved_as": f"encoded/article.{i:02d}.txt",
        }
        if "part" in p:
            rec["part"] = p["part"]
        articles.append(rec)
        if p["file"]:
            files[p["file"]]["articles"].append(rec["number"])

    manifest = {
        "server": f"{args.host}:{args.port}",
        "group": args.group,
        "seed": args.seed,
        "filter_strings": [FILTER_STRING],
        "first_article": min(a["number"] for a in articles),
        "last_article": last,
        "files": [files[name] for name, *_ in ORIGINALS],
        "articles": articles,
    }
    path = os.path.join(work, "manifest.json")
    with open(path, "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")
    print(f"posted {len(articles)} articles to {args.group} "
          f"(numbers {manifest['first_article']}-{manifest['last_article']}); manifest {path}")


if __name__ == "__main__":
    main()
