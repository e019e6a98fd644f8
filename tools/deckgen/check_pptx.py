#!/usr/bin/env python3
"""Package-level checks of a .pptx: content types, relationships, ids and
counts. Used to verify orvanta-deckgen output; prints problems and exits 1
when there are any."""

import posixpath
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "ct": "http://schemas.openxmlformats.org/package/2006/content-types",
    "rel": "http://schemas.openxmlformats.org/package/2006/relationships",
    "p": "http://schemas.openxmlformats.org/presentationml/2006/main",
    "ep": "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
}
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
P = "{%s}" % NS["p"]


def rels_name(part):
    d, f = posixpath.split(part)
    return posixpath.join(d, "_rels", f + ".rels")


def check(path):
    problems = []
    z = zipfile.ZipFile(path)
    infos = z.infolist()
    names = [i.filename for i in infos]
    parts = set(names)
    if names[0] != "[Content_Types].xml":
        problems.append("[Content_Types].xml is not the first entry")
    if len(parts) != len(names):
        problems.append("duplicate zip entries")

    ct = ET.fromstring(z.read("[Content_Types].xml"))
    defaults = {d.get("Extension").lower(): d.get("ContentType") for d in ct.findall("ct:Default", NS)}
    overrides = {o.get("PartName"): o.get("ContentType") for o in ct.findall("ct:Override", NS)}
    for o in overrides:
        if o.lstrip("/") not in parts:
            problems.append("override for missing part " + o)
    for name in names:
        if name == "[Content_Types].xml" or name.endswith("/"):
            continue
        ext = name.rsplit(".", 1)[-1].lower()
        if "/" + name not in overrides and ext not in defaults:
            problems.append("no content type for " + name)

    trees = {}
    for name in names:
        if name.endswith(".xml") or name.endswith(".rels"):
            try:
                trees[name] = ET.fromstring(z.read(name))
            except ET.ParseError as e:
                problems.append("%s is not well-formed: %s" % (name, e))

    # Relationship targets, and ids used in each part.
    graph = {}
    for name in names:
        if not name.endswith(".rels") or name not in trees:
            continue
        d = posixpath.dirname(posixpath.dirname(name))
        source = posixpath.join(d, posixpath.basename(name)[: -len(".rels")])
        if source and source not in parts:
            problems.append("relationships for missing part " + source)
        ids = {}
        for r in trees[name].findall("rel:Relationship", NS):
            if r.get("TargetMode") == "External":
                continue
            target = posixpath.normpath(posixpath.join(d, r.get("Target"))).lstrip("/")
            if target not in parts:
                problems.append("%s: %s -> missing %s" % (name, r.get("Id"), target))
            if r.get("Id") in ids:
                problems.append("%s: duplicate id %s" % (name, r.get("Id")))
            ids[r.get("Id")] = target
        graph[source] = ids

    for name, tree in trees.items():
        if name.endswith(".rels"):
            continue
        known = graph.get(name, {})
        for el in tree.iter():
            for k, v in el.attrib.items():
                if k.startswith(R) and v not in known:
                    problems.append("%s: %s=%s has no relationship" % (name, k[len(R):], v))

    # Every part reachable from the package root.
    seen, todo = set(), list(graph.get("", {}).values())
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
        todo.extend(graph.get(p, {}).values())
    for name in names:
        if name == "[Content_Types].xml" or name.endswith(".rels"):
            continue
        if name not in seen:
            problems.append("orphan part " + name)

    pres = trees["ppt/presentation.xml"]
    order = [re.sub(r"^\{.*\}", "", c.tag) for c in pres]
    expected = ["sldMasterIdLst", "notesMasterIdLst", "handoutMasterIdLst", "sldIdLst", "sldSz", "notesSz",
                "defaultTextStyle"]
    pos = [expected.index(t) for t in order if t in expected]
    if pos != sorted(pos):
        problems.append("presentation.xml children out of order: %s" % order)
    slide_ids = [int(s.get("id")) for s in pres.iter(P + "sldId")]
    if len(set(slide_ids)) != len(slide_ids) or min(slide_ids) < 256:
        problems.append("bad slide ids")
    big = [int(m.get("id")) for m in pres.iter(P + "sldMasterId")]
    for m in pres.iter(P + "sldMasterId"):
        master = graph["ppt/presentation.xml"][m.get(R + "id")]
        big += [int(l.get("id")) for l in trees[master].iter(P + "sldLayoutId")]
    if len(set(big)) != len(big) or min(big) < 2147483648:
        problems.append("bad master/layout ids %s" % big)
    sz = pres.find("p:sldSz", NS)
    notes_parts = [n for n in names if n.startswith("ppt/notesSlides/") and n.endswith(".xml")]

    hidden = 0
    for s in pres.iter(P + "sldId"):
        slide = graph["ppt/presentation.xml"][s.get(R + "id")]
        layouts = [t for t in graph.get(slide, {}).values() if "/slideLayouts/" in t]
        if len(layouts) != 1:
            problems.append("%s has %d layouts" % (slide, len(layouts)))
        hidden += trees[slide].get("show") == "0"

    app = trees["docProps/app.xml"]
    def num(tag):
        e = app.find("ep:" + tag, NS)
        return int(e.text) if e is not None else None
    if num("Slides") != len(slide_ids):
        problems.append("app.xml Slides %s, deck has %d" % (num("Slides"), len(slide_ids)))
    if num("Notes") != len(notes_parts):
        problems.append("app.xml Notes %s, deck has %d" % (num("Notes"), len(notes_parts)))
    if num("HiddenSlides") != hidden:
        problems.append("app.xml HiddenSlides %s, deck has %d" % (num("HiddenSlides"), hidden))
    if "docProps/core.xml" not in parts:
        problems.append("docProps/core.xml missing")

    for i in infos:
        if i.filename.lower().endswith((".jpeg", ".jpg", ".png")) and i.compress_type != zipfile.ZIP_STORED:
            problems.append(i.filename + " is not stored")
    bad = z.testzip()
    if bad:
        problems.append("CRC error in " + bad)

    media = [n for n in names if n.startswith("ppt/media/")]
    print("%s: %d slides (%d hidden), %d notes, %d media, %d parts, sldSz %sx%s: %s" % (
        path, len(slide_ids), hidden, len(notes_parts), len(media), len(names), sz.get("cx"), sz.get("cy"),
        "OK" if not problems else "%d PROBLEMS" % len(problems)))
    for p in problems[:50]:
        print("  " + p)
    return not problems


if __name__ == "__main__":
    ok = all([check(p) for p in sys.argv[1:]])
    sys.exit(0 if ok else 1)
