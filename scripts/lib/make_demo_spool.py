#!/usr/bin/env python3
"""Writes the sample spool that scripts/demo serves: a newsgroup of articles made from random
files with a fixed seed, one article per file named by its number, plus the originals and a
manifest of what a harvest should produce."""

import base64
import binascii
import hashlib
import json
import os
import random
import sys

GROUP = "alt.binaries.quillmoor.demo"
UU = "`" + "".join(chr(32 + i) for i in range(1, 64))
XX = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def uu_lines(data, alphabet):
    lines = []
    for start in range(0, len(data), 45):
        chunk = data[start:start + 45]
        if alphabet is UU:
            lines.append(binascii.b2a_uu(chunk, backtick=True).decode("ascii").rstrip("\n"))
            continue
        padded = chunk + b"\0" * (-len(chunk) % 3)
        out = [alphabet[len(chunk)]]
        for i in range(0, len(padded), 3):
            n = (padded[i] << 16) | (padded[i + 1] << 8) | padded[i + 2]
            out += [alphabet[(n >> s) & 63] for s in (18, 12, 6, 0)]
        lines.append("".join(out))
    return lines


def uuencode(name, data, alphabet=UU):
    end_line = alphabet[0]
    return [f"begin 644 {name}"] + uu_lines(data, alphabet) + [end_line, "end"]


def mime(name, data):
    encoded = base64.encodebytes(data).decode("ascii").splitlines()
    return ["This is a multi-part message in MIME format.", "",
            "--=_boundary_42", "Content-Type: text/plain", "",
            "A song for the demo.", "",
            "--=_boundary_42",
            f'Content-Type: application/octet-stream; name="{name}"',
            "Content-Transfer-Encoding: base64",
            f'Content-Disposition: attachment; filename="{name}"', ""] + encoded + [
            "", "--=_boundary_42--"]


class Spool:
    def __init__(self, root):
        self.dir = os.path.join(root, "spool", GROUP)
        os.makedirs(self.dir, exist_ok=True)
        self.number = 0

    def post(self, subject, body, sender="poster@example.invalid", extra=()):
        self.number += 1
        header = [f"From: {sender}", f"Newsgroups: {GROUP}", f"Subject: {subject}",
                  f"Message-ID: <demo.{self.number}@quillmoor.invalid>",
                  "Date: Tue, 15 Dec 2026 08:00:00 +0000", f"Lines: {len(body)}", *extra]
        with open(os.path.join(self.dir, str(self.number)), "w", newline="\n") as out:
            out.write("\n".join(header) + "\n\n" + "\n".join(body) + "\n")


def main():
    root = sys.argv[1]
    rng = random.Random(20261215)
    originals = os.path.join(root, "originals")
    os.makedirs(originals, exist_ok=True)
    manifest = {"group": GROUP, "decoded": {}, "not_decoded": []}

    def original(name, size):
        data = bytes(rng.getrandbits(8) for _ in range(size))
        with open(os.path.join(originals, name), "wb") as out:
            out.write(data)
        return data

    spool = Spool(root)
    sunset = original("sunset.jpg", 24000)
    spool.post("sunset.jpg - evening over the moor", uuencode("sunset.jpg", sunset))
    notes = original("notes.pdf", 15000)
    spool.post("notes.pdf (xxencoded)", uuencode("notes.pdf", notes, XX))
    song = original("song.ogg", 30000)
    spool.post("song.ogg - MIME attachment", mime("song.ogg", song),
               extra=("MIME-Version: 1.0",
                      'Content-Type: multipart/mixed; boundary="=_boundary_42"'))

    archive = original("archive.zip", 40000)
    lines = uuencode("archive.zip", archive)
    third = len(lines) // 3 + 1
    parts = [lines[:third], lines[third:2 * third], lines[2 * third:]]
    for number in (3, 1, 2):  # out of order, as they often arrive
        spool.post(f"archive.zip ({number}/3)", parts[number - 1])

    spool.post("sunset.jpg - posted again", uuencode("sunset.jpg", sunset))
    junk = original("junk.exe", 9000)
    spool.post("junk.exe - you want this", uuencode("junk.exe", junk),
               sender="spammer@example.invalid")
    tiny = original("tiny.gif", 100)
    spool.post("tiny.gif - too small for the group", uuencode("tiny.gif", tiny))
    spool.post("Welcome to the demo group",
               ["Welcome.", "",
                "This group carries the files of the Quillmoor demo: pictures, documents,",
                "a song and an archive in three parts, posted the way Usenet posts them.",
                "One is posted twice, one comes from a sender the demo filter names, and",
                "one is too small for the group's minimum size.", "",
                "This article holds no attachment, so nothing is decoded from it.", "",
                "Enjoy."])

    for name, data in (("sunset.jpg", sunset), ("notes.pdf", notes), ("song.ogg", song),
                       ("archive.zip", archive)):
        manifest["decoded"][name] = {"size": len(data),
                                     "sha256": hashlib.sha256(data).hexdigest()}
    manifest["not_decoded"] = ["junk.exe", "tiny.gif"]
    manifest["last_article"] = spool.number
    with open(os.path.join(root, "manifest.json"), "w") as out:
        json.dump(manifest, out, indent=2)


if __name__ == "__main__":
    main()
