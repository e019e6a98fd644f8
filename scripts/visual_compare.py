#!/usr/bin/env python3
"""Compares the rendered pages of a deck with the rendered pages of its pieces.

Called by visual_check.sh once per deck, after it has cut the deck, converted
the source and every piece to PDF and rasterised them. Layout of WORK:

  stage/src.<ext>            the source deck
  stage/n<N>-<kkkk>.<ext>    piece k of the cut at interval N
  pdf/<stem>.pdf             LibreOffice's export (missing: conversion failed)
  png/<stem>-<page>.png      pdftoppm output

Prints one line per compared slide and one summary line per interval
(prefixed "SUMMARY\t") that the shell script collects into its table.
"""

import argparse
import posixpath
import re
import sys
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw

NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_P = "http://schemas.openxmlformats.org/presentationml/2006/main"
NS_PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE_DOC = NS_R + "/officeDocument"


def _rels(z, part):
    """Relationships of a part as {id: (type, absolute target)}."""
    d, f = posixpath.split(part)
    name = posixpath.join(d, "_rels", f + ".rels").lstrip("/")
    try:
        root = ET.fromstring(z.read(name))
    except (KeyError, ET.ParseError):
        return {}
    out = {}
    for r in root.findall("{%s}Relationship" % NS_PKG_REL):
        if r.get("TargetMode") == "External":
            continue
        tgt = r.get("Target", "")
        tgt = tgt if tgt.startswith("/") else posixpath.normpath(posixpath.join("/" + d, tgt))
        out[r.get("Id")] = (r.get("Type", ""), tgt)
    return out


def slide_list(path):
    """Slides in show order as [(part name, hidden)], or None when unreadable.

    Read from the package rather than from the PDF so that a hidden flag lost
    or invented by the cut is caught even though both PDFs include hidden
    slides (the export is told to, to keep pages aligned with slides).
    """
    try:
        with zipfile.ZipFile(path) as z:
            main = next((t for (ty, t) in _rels(z, "/").values() if ty == OFFICE_DOC), None)
            if main is None:
                return None
            pres = ET.fromstring(z.read(main.lstrip("/")))
            rels = _rels(z, main)
            lst = pres.find("{%s}sldIdLst" % NS_P)
            out = []
            for sid in ([] if lst is None else lst):
                rid = sid.get("{%s}id" % NS_R)
                if rid not in rels:
                    continue
                part = rels[rid][1]
                try:
                    sld = ET.fromstring(z.read(part.lstrip("/")))
                    hidden = sld.get("show") in ("0", "false")
                except (KeyError, ET.ParseError):
                    hidden = None
                out.append((part, hidden))
            return out
    except (OSError, zipfile.BadZipFile, ET.ParseError):
        return None


def pages(png_dir, stem):
    """Rendered pages of one PDF, ordered by page number.

    pdftoppm pads the page number to the width of the page count, so the
    files are ordered numerically, not by name.
    """
    rx = re.compile(re.escape(stem) + r"-(\d+)\.png$")
    found = []
    for p in png_dir.glob(stem + "-*.png"):
        m = rx.match(p.name)
        if m:
            found.append((int(m.group(1)), p))
    return [p for _, p in sorted(found)]


def load(p):
    return np.asarray(Image.open(p).convert("RGB"), dtype=np.int16)


def difference(a, b):
    """Mean absolute difference (0..255) and share of clearly changed pixels.

    Pages of different size cannot be compared pixel by pixel: that is itself
    a difference (slide size lost), reported as the maximum.
    """
    if a.shape != b.shape:
        return 255.0, 100.0
    d = np.abs(a - b)
    return float(d.mean()), float((d.max(axis=2) > 32).mean() * 100.0)


def montage(src_png, piece_png, out, title):
    a = Image.open(src_png).convert("RGB")
    b = Image.open(piece_png).convert("RGB")
    h = max(a.height, b.height)
    if a.size == b.size:
        d = np.abs(np.asarray(a, dtype=np.int16) - np.asarray(b, dtype=np.int16)).max(axis=2)
        # Amplified so that faint changes (a shifted glyph) are still visible.
        heat = np.clip(d * 4, 0, 255).astype(np.uint8)
        c = Image.fromarray(255 - heat).convert("RGB")
    else:
        c = Image.new("RGB", (a.width, h), "white")
    gap, top = 8, 18
    w = a.width + b.width + c.width + 2 * gap
    img = Image.new("RGB", (w, h + top), (200, 200, 200))
    img.paste(a, (0, top))
    img.paste(b, (a.width + gap, top))
    img.paste(c, (a.width + b.width + 2 * gap, top))
    dr = ImageDraw.Draw(img)
    dr.text((2, 3), "source", fill="black")
    dr.text((a.width + gap + 2, 3), "piece", fill="black")
    dr.text((a.width + b.width + 2 * gap + 2, 3), "difference x4  " + title, fill="black")
    out.parent.mkdir(parents=True, exist_ok=True)
    img.save(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True, type=Path)
    ap.add_argument("--label", required=True)
    ap.add_argument("--intervals", required=True)
    ap.add_argument("--threshold", type=float, default=0.1)
    ap.add_argument("--montages", type=Path)
    a = ap.parse_args()

    stage, pdf, png = a.work / "stage", a.work / "pdf", a.work / "png"
    src = next(iter(sorted(stage.glob("src.*"))), None)
    bad = False
    safe_label = re.sub(r"[^A-Za-z0-9._-]+", "_", a.label)

    src_slides = slide_list(src) if src else None
    src_pages = pages(png, "src") if (pdf / "src.pdf").exists() else None
    if src_pages is None:
        print(f"{a.label}: SOURCE NOT CONVERTED by LibreOffice; nothing to compare")
        bad = True
    elif src_slides is not None and len(src_pages) != len(src_slides):
        print(f"{a.label}: source renders {len(src_pages)} pages for {len(src_slides)} slides")

    for n in [int(x) for x in a.intervals.split(",") if x]:
        pieces = sorted(stage.glob(f"n{n}-*.*"))
        marker = a.work / f"split-n{n}.failed"
        compared = flagged = conv_fail = hidden_diff = 0
        notes = []
        if marker.exists():
            notes.append("cut failed")
            bad = True
        if src_slides is not None:
            want = -(-len(src_slides) // n)
            if len(pieces) != want:
                notes.append(f"{len(pieces)} pieces, expected {want}")
                bad = True
        for k, piece in enumerate(pieces, start=1):
            stem = piece.name.rsplit(".", 1)[0]
            first = (k - 1) * n  # 0-based index of the piece's first source slide
            p_slides = slide_list(piece)
            if src_slides is not None and p_slides is not None:
                exp = src_slides[first:first + n]
                if len(p_slides) != len(exp):
                    notes.append(f"piece {k}: {len(p_slides)} slides, expected {len(exp)}")
                    bad = True
                for i, (ps, ss) in enumerate(zip(p_slides, exp), start=1):
                    if ps[1] != ss[1]:
                        hidden_diff += 1
                        bad = True
                        print(f"{a.label}\tN={n}\tpiece {k:04d} slide {i}\t<- source slide {first + i}"
                              f"\tHIDDEN FLAG differs (source {ss[1]}, piece {ps[1]})")
            if not (pdf / (stem + ".pdf")).exists():
                conv_fail += 1
                bad = True
                print(f"{a.label}\tN={n}\tpiece {k:04d}\tCONVERSION FAILED: LibreOffice produced no PDF")
                continue
            pp = pages(png, stem)
            if src_pages is None:
                continue
            for i, ppng in enumerate(pp, start=1):
                si = first + i  # 1-based source page
                if i > n or si > len(src_pages):
                    print(f"{a.label}\tN={n}\tpiece {k:04d} page {i}\tEXTRA page (at most {n} expected)")
                    flagged += 1
                    bad = True
                    continue
                mad, changed = difference(load(src_pages[si - 1]), load(ppng))
                compared += 1
                flag = mad > a.threshold
                status = "FLAG" if flag else ("ok" if mad == 0 else "ok~")
                print(f"{a.label}\tN={n}\tpiece {k:04d} slide {i}\t<- source slide {si}"
                      f"\tmad={mad:7.3f}\tchanged={changed:6.2f}%\t{status}")
                if flag:
                    flagged += 1
                    bad = True
                if (flag or mad > 0) and a.montages:
                    sub = "flagged" if flag else "minor"
                    montage(src_pages[si - 1], ppng,
                            a.montages / sub / f"{safe_label}-n{n}-s{si:03d}.png",
                            f"{a.label} N={n} slide {si} mad={mad:.3f}")
            exp_pages = min(n, len(src_pages) - first)
            if len(pp) < exp_pages:
                notes.append(f"piece {k}: {len(pp)} pages rendered, expected {exp_pages}")
                bad = True
        print("SUMMARY\t" + "\t".join([a.label, str(n), str(len(pieces)), str(compared), str(flagged),
                                       str(conv_fail), str(hidden_diff), "; ".join(notes) or "-"]))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
