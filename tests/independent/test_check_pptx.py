#!/usr/bin/env python3
"""check_pptx.py must pass a sound package and name each fault of a broken
one; the packages are written here with zipfile, part by part."""
import pathlib
import subprocess
import sys
import tempfile
import unittest
import zipfile

import check_pptx

R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
PR = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
PML = "application/vnd.openxmlformats-officedocument.presentationml."


def rels(*entries):
    """entries: (id, short type, target[, "External"])"""
    out = [f'<Relationships xmlns="{PR}">']
    for rid, short_type, target, *mode in entries:
        extra = f' TargetMode="{mode[0]}"' if mode else ""
        out.append(f'<Relationship Id="{rid}" Type="{R}/{short_type}" Target="{target}"{extra}/>')
    return "".join(out + ["</Relationships>"])


def slide(text, shapes=""):
    return (f'<p:sld xmlns:p="{P}" xmlns:a="{A}" xmlns:r="{R}"><p:cSld><p:spTree>'
            f"<p:sp><p:txBody><a:p><a:r><a:t>{text}</a:t></a:r></a:p></p:txBody></p:sp>{shapes}"
            "</p:spTree></p:cSld></p:sld>")


def picture(attr):
    return f"<p:pic><p:blipFill><a:blip {attr}/></p:blipFill></p:pic>"


def sound_package():
    """Two slides, the first with a picture (its name percent-encoded in the
    target) and a notes slide, one master with one layout, a notes master,
    and app.xml counting the slides."""
    overrides = {
        "/ppt/presentation.xml": PML + "presentation.main+xml",
        "/ppt/slides/slide1.xml": PML + "slide+xml",
        "/ppt/slides/slide2.xml": PML + "slide+xml",
        "/ppt/slideLayouts/slideLayout1.xml": PML + "slideLayout+xml",
        "/ppt/slideMasters/slideMaster1.xml": PML + "slideMaster+xml",
        "/ppt/notesSlides/notesSlide1.xml": PML + "notesSlide+xml",
        "/ppt/notesMasters/notesMaster1.xml": PML + "notesMaster+xml",
        "/ppt/theme/theme1.xml": "application/vnd.openxmlformats-officedocument.theme+xml",
        "/ppt/theme/theme2.xml": "application/vnd.openxmlformats-officedocument.theme+xml",
        "/docProps/app.xml": "application/vnd.openxmlformats-officedocument.extended-properties+xml",
    }
    types = (f'<Types xmlns="{CT}"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
             'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
             '<Default Extension="PNG" ContentType="image/png"/>'
             + "".join(f'<Override PartName="{k}" ContentType="{v}"/>' for k, v in overrides.items()) + "</Types>")
    return {
        "[Content_Types].xml": types,
        "_rels/.rels": rels(("rId1", "officeDocument", "ppt/presentation.xml"),
                            ("rId2", "extended-properties", "docProps/app.xml")),
        "docProps/app.xml": ('<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/'
                             'extended-properties"><Slides>2</Slides></Properties>'),
        "ppt/presentation.xml": (
            f'<p:presentation xmlns:p="{P}" xmlns:r="{R}">'
            '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>'
            '<p:notesMasterIdLst><p:notesMasterId r:id="rId5"/></p:notesMasterIdLst>'
            '<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="2147483647" r:id="rId3"/></p:sldIdLst>'
            "</p:presentation>"),
        "ppt/_rels/presentation.xml.rels": rels(
            ("rId1", "slideMaster", "slideMasters/slideMaster1.xml"), ("rId2", "slide", "slides/slide1.xml"),
            ("rId3", "slide", "slides/slide2.xml"), ("rId4", "theme", "theme/theme1.xml"),
            ("rId5", "notesMaster", "notesMasters/notesMaster1.xml")),
        "ppt/slideMasters/slideMaster1.xml": (
            f'<p:sldMaster xmlns:p="{P}" xmlns:r="{R}"><p:sldLayoutIdLst>'
            '<p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>'),
        "ppt/slideMasters/_rels/slideMaster1.xml.rels": rels(("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                                                            ("rId2", "theme", "../theme/theme1.xml")),
        "ppt/slideLayouts/slideLayout1.xml": f'<p:sldLayout xmlns:p="{P}"/>',
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels": rels(("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")),
        # An empty r:embed stands for no picture; an anchor-only hyperlink stays in the slide; a jump into
        # another presentation names its file, one to the next slide nothing.
        "ppt/slides/slide1.xml": slide("FIRST", picture('r:embed="rId2"') + picture('r:embed=""')
                                       + f'<a:hlinkClick xmlns:a="{A}" r:id="rId4"/>'
                                       + f'<a:hlinkHover xmlns:a="{A}" r:id="rId5" '
                                       'action="ppaction://hlinkpres?slideindex=2"/>'
                                       + f'<a:hlinkClick xmlns:a="{A}" r:id="" '
                                       'action="ppaction://hlinkshowjump?jump=nextslide"/>'),
        "ppt/slides/_rels/slide1.xml.rels": rels(
            ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"), ("rId2", "image", "../media/image%201.png"),
            ("rId3", "notesSlide", "../notesSlides/notesSlide1.xml"), ("rId4", "hyperlink", "#anchor"),
            ("rId5", "hyperlink", "http://example.com/a%20b", "External")),
        "ppt/slides/slide2.xml": slide("SECOND SLIDE TEXT"),
        "ppt/slides/_rels/slide2.xml.rels": rels(("rId1", "slideLayout", "/ppt/slideLayouts/slideLayout1.xml")),
        "ppt/notesSlides/notesSlide1.xml": f'<p:notes xmlns:p="{P}"/>',
        "ppt/notesSlides/_rels/notesSlide1.xml.rels": rels(("rId1", "notesMaster", "../notesMasters/notesMaster1.xml"),
                                                          ("rId2", "slide", "../slides/slide1.xml")),
        "ppt/notesMasters/notesMaster1.xml": f'<p:notesMaster xmlns:p="{P}"/>',
        "ppt/notesMasters/_rels/notesMaster1.xml.rels": rels(("rId1", "theme", "../theme/theme2.xml")),
        "ppt/theme/theme1.xml": f'<a:theme xmlns:a="{A}"/>',
        "ppt/theme/theme2.xml": f'<a:theme xmlns:a="{A}"/>',
        "ppt/media/image 1.png": b"\x89PNG\r\n\x1a\n not really",
    }


def add_override(parts, name, content_type):
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        "</Types>", f'<Override PartName="{name}" ContentType="{content_type}"/></Types>')


def add_rel(parts, rels_part, rid, short_type, target):
    parts[rels_part] = parts[rels_part].replace(
        "</Relationships>", f'<Relationship Id="{rid}" Type="{R}/{short_type}" Target="{target}"/></Relationships>')


def edit(parts, name, old, new):
    assert old in parts[name], (name, old)
    parts[name] = parts[name].replace(old, new, 1)


SLIDE2_RELS = "ppt/slides/_rels/slide2.xml.rels"

# Each fault, made by changing the sound package, and a piece of what the checker must say about it.
FAULTS = {
    "dangling relationship": (
        lambda p: add_rel(p, SLIDE2_RELS, "rId2", "image", "../media/gone.png"),
        "rId2 targets ../media/gone.png, which is not in the package"),
    "target above the package root": (
        lambda p: add_rel(p, SLIDE2_RELS, "rId2", "image", "../../../media/image%201.png"),
        "which is not in the package"),
    "relationship id used twice": (
        lambda p: add_rel(p, SLIDE2_RELS, "rId1", "image", "../media/image%201.png"), "relationship id rId1 used twice"),
    "relationships of a missing part": (
        lambda p: p.update({"ppt/slides/_rels/slide7.xml.rels": rels()}),
        "relationships of ppt/slides/slide7.xml, which is not in the package"),
    "part without content type": (
        lambda p: (p.update({"ppt/media/clip.wav": b"RIFF"}), add_rel(p, SLIDE2_RELS, "rId2", "audio", "../media/clip.wav")),
        "ppt/media/clip.wav: no content type"),
    "override of a missing part": (
        lambda p: add_override(p, "/ppt/slides/slide3.xml", PML + "slide+xml"),
        "Override for /ppt/slides/slide3.xml, which is not in the package"),
    "part nothing leads to": (
        lambda p: (p.update({"ppt/slides/slide9.xml": slide("STRAY")}),
                   add_override(p, "/ppt/slides/slide9.xml", PML + "slide+xml")),
        "ppt/slides/slide9.xml: no relationship leads to this part"),
    "r:embed without relationship": (
        lambda p: edit(p, "ppt/slides/slide2.xml", "</p:spTree>", picture('r:embed="rId7"') + "</p:spTree>"),
        'ppt/slides/slide2.xml: r:embed="rId7" names no relationship of the part'),
    "r:link without relationship": (
        lambda p: edit(p, "ppt/slides/slide2.xml", "</p:spTree>", picture('r:link="rId8"') + "</p:spTree>"),
        'r:link="rId8" names no relationship'),
    "slide id used twice": (
        lambda p: edit(p, "ppt/presentation.xml", 'id="2147483647"', 'id="256"'), "slide id 256 used twice"),
    "slide id too small": (
        lambda p: edit(p, "ppt/presentation.xml", 'id="256"', 'id="255"'), "slide id 255 outside 256..2147483647"),
    "slide id too large": (
        lambda p: edit(p, "ppt/presentation.xml", 'id="2147483647"', 'id="2147483648"'), "slide id 2147483648 outside"),
    "slide id naming a master": (
        lambda p: edit(p, "ppt/presentation.xml", 'id="256" r:id="rId2"', 'id="256" r:id="rId1"'),
        "r:id rId1 is a slideMaster relationship, not slide"),
    "master id in the slide range": (
        lambda p: edit(p, "ppt/presentation.xml", 'sldMasterId id="2147483648"', 'sldMasterId id="2147483647"'),
        "slide master id 2147483647 outside 2147483648..4294967295"),
    "layout sharing the master's id": (
        lambda p: edit(p, "ppt/slideMasters/slideMaster1.xml", 'id="2147483649"', 'id="2147483648"'),
        "slide layout id 2147483648 already used by another master or layout"),
    "layout without its master": (
        lambda p: p.update({"ppt/slideLayouts/_rels/slideLayout1.xml.rels": rels()}),
        "ppt/slideLayouts/slideLayout1.xml: 0 slideMaster relationships instead of one"),
    "notes master reference without relationship": (
        lambda p: edit(p, "ppt/presentation.xml", 'notesMasterId r:id="rId5"', 'notesMasterId r:id="rId9"'),
        "ppt/presentation.xml: r:id rId9 names no relationship"),
    "notes slide shared by two slides": (
        lambda p: add_rel(p, SLIDE2_RELS, "rId2", "notesSlide", "../notesSlides/notesSlide1.xml"),
        "ppt/notesSlides/notesSlide1.xml: notes slide of both ppt/slides/slide1.xml and ppt/slides/slide2.xml"),
    "slide count in app.xml": (
        lambda p: edit(p, "docProps/app.xml", "<Slides>2<", "<Slides>3<"), "<Slides> says 3, the presentation has 2"),
    "slide count in app.xml known only by its content type": (
        lambda p: (edit(p, "_rels/.rels", f"{R}/extended-properties", "urn:example:own-properties"),
                   edit(p, "docProps/app.xml", "<Slides>2<", "<Slides>3<")),
        "<Slides> says 3, the presentation has 2"),
    "slide jump naming no slide": (
        lambda p: edit(p, "ppt/slides/slide1.xml", 'r:id="rId4"/>', 'r:id="rId4" action="ppaction://hlinksldjump"/>'),
        "ppt/slides/slide1.xml: a link with the action ppaction://hlinksldjump does not name a slide relationship"),
    "jump into a presentation naming a part": (
        lambda p: (add_rel(p, "ppt/slides/_rels/slide1.xml.rels", "rId6", "slide", "slide2.xml"),
                   edit(p, "ppt/slides/slide1.xml", 'r:id="rId4"/>',
                        'r:id="rId6" action="ppaction://hlinkpres?slideindex=2"/>')),
        "action ppaction://hlinkpres?slideindex=2 does not name an external relationship"),
    "malformed XML part": (
        lambda p: edit(p, "ppt/slides/slide2.xml", "</p:sld>", ""), "ppt/slides/slide2.xml: not well-formed XML"),
}


class CheckPptx(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, parts, name="deck.pptx"):
        path = pathlib.Path(self.dir.name) / name
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
            for part, data in parts.items():
                z.writestr(part, data)
        return path

    def test_sound_package_passes(self):
        package = check_pptx.inspect(self.write(sound_package()))
        self.assertEqual(package.problems, [])
        self.assertEqual(package.slides, ["ppt/slides/slide1.xml", "ppt/slides/slide2.xml"])

    def test_each_fault_is_named(self):
        for fault, (damage, said) in FAULTS.items():
            with self.subTest(fault):
                parts = sound_package()
                damage(parts)
                problems = check_pptx.check(self.write(parts))
                self.assertTrue(any(said in p for p in problems), f"{said!r} not among {problems}")

    def test_damaged_zip_is_named(self):
        path = self.write(sound_package())
        data = path.read_bytes()
        path.write_bytes(data.replace(b"SECOND SLIDE TEXT", b"SECONX SLIDE TEXT"))
        self.assertTrue(any("ppt/slides/slide2.xml: CRC" in p for p in check_pptx.check(path)))
        path.write_bytes(data[: len(data) // 2])
        self.assertTrue(any("not a readable zip" in p for p in check_pptx.check(path)))

    def test_command_line_exit_status(self):
        good = self.write(sound_package(), "good.pptx")
        parts = sound_package()
        del parts["ppt/theme/theme2.xml"]
        bad = self.write(parts, "bad.pptx")
        script = pathlib.Path(check_pptx.__file__)
        passed = subprocess.run([sys.executable, script, good], capture_output=True, text=True)
        self.assertEqual(passed.returncode, 0, passed.stdout)
        failed = subprocess.run([sys.executable, script, good, bad], capture_output=True, text=True)
        self.assertEqual(failed.returncode, 1)
        self.assertIn(f"{bad}: ppt/notesMasters/_rels/notesMaster1.xml.rels: rId1 targets ../theme/theme2.xml",
                      failed.stdout)
        self.assertNotIn(f"{good}:", failed.stdout)


if __name__ == "__main__":
    unittest.main()
