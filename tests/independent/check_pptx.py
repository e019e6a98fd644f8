#!/usr/bin/env python3
"""Checks presentation packages with nothing but Python's standard library.

A second opinion on the pieces the cutter writes: this reads the zip, the
content types, the relationships and the presentation part on its own, so a
fault shared by the program's package reader and its writer cannot hide here.

Checked, for every file:
- the zip opens and every entry's CRC is right; no two entries share a name;
- [Content_Types].xml gives every part a content type (Default by extension
  or Override by name), with no Default or Override given twice;
- every internal relationship target resolves (relative to the source part's
  folder, percent-decoded) to a part of the package; relationship ids are
  unique within their .rels and no .rels belongs to a missing part;
- every relationship reference in a part (r:id, r:embed, r:link, r:pict ...
  and VML's o:relid) names a relationship of that part;
- every part is reachable from the package's relationships, and every
  Override names a part of the package;
- presentation.xml: slide ids unique and in 256..2147483647, each naming a
  slide relationship; master and layout ids at least 2147483648 and unique
  among all masters and layouts, each naming a master or layout
  relationship; the notes and handout master references exist;
- each slide has one layout, and each layout listed by a master belongs to
  that master alone;
- no two slides share a notes slide;
- a link that jumps to a slide (action ppaction://hlinksldjump) names a
  slide relationship, one that opens another presentation
  (ppaction://hlinkpres) an external one;
- docProps/app.xml's <Slides>, where present, counts the slides.

Usage: check_pptx.py FILE...   (exit status 1 when any file has a problem)
"""
import posixpath
import sys
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile
import zlib

CONTENT_TYPES = "[Content_Types].xml"
NS_CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
NS_PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
# Attributes in these namespaces are relationship ids (transitional and strict).
NS_REL_REFS = (
    "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}",
    "{http://purl.oclc.org/ooxml/officeDocument/relationships}",
)
VML_RELID = "{urn:schemas-microsoft-com:office:office}relid"
NS_P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
NS_EXT_PROPS = "{http://schemas.openxmlformats.org/officeDocument/2006/extended-properties}"
EXT_PROPS_CONTENT_TYPE = "application/vnd.openxmlformats-officedocument.extended-properties+xml"
R_ID = NS_REL_REFS[0] + "id"
LINK_ELEMENTS = ("}hlinkClick", "}hlinkHover", "}hlinkMouseOver")

FIRST_SLIDE_ID, LAST_SLIDE_ID = 256, 2147483647
FIRST_MASTER_ID, LAST_MASTER_ID = 2147483648, 4294967295


def rel_type_is(rel_type, name):
    """Relationship types end in their short name, whichever namespace they use."""
    return rel_type.rsplit("/", 1)[-1] == name


def rels_name_of(part):
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def source_of_rels(rels):
    """The part a .rels entry belongs to; "" for the package's own _rels/.rels."""
    folder, name = posixpath.split(rels)
    return posixpath.join(posixpath.dirname(folder), name[: -len(".rels")]) if folder != "_rels" else ""


def is_rels(name):
    return posixpath.basename(posixpath.dirname(name)) == "_rels" and name.endswith(".rels")


class Package:
    def __init__(self, path):
        self.path = path
        self.problems = []
        self.zip = None
        self.parts = []
        self.by_lower = {}
        self.content_types = {}
        self.rels = {}  # source part -> {id: (type, target part or None, external)}
        self.slides = []  # the slide parts, in presentation order

    def problem(self, text):
        self.problems.append(text)

    # --- reading -----------------------------------------------------------

    def open(self):
        try:
            self.zip = zipfile.ZipFile(self.path)
        except (zipfile.BadZipFile, OSError) as e:
            self.problem(f"not a readable zip file: {e}")
            return False
        try:
            bad = self.zip.testzip()
        except (zipfile.BadZipFile, zlib.error, NotImplementedError, EOFError, OSError) as e:
            self.problem(f"zip entries cannot be read: {e}")
            return False
        if bad is not None:
            self.problem(f"{bad}: CRC or header does not match its data")
            return False
        seen = set()
        for info in self.zip.infolist():
            if info.filename.endswith("/"):
                continue
            lower = info.filename.lower()
            if lower in seen:
                self.problem(f"{info.filename}: more than one zip entry has this name")
            seen.add(lower)
            self.parts.append(info.filename)
            self.by_lower.setdefault(lower, info.filename)
        return True

    def xml(self, part):
        try:
            return ET.fromstring(self.zip.read(part))
        except ET.ParseError as e:
            self.problem(f"{part}: not well-formed XML: {e}")
            return None

    def find_part(self, name):
        """Part names compare without regard to case."""
        return self.by_lower.get(name.lower())

    # --- checks ------------------------------------------------------------

    def check_content_types(self):
        if CONTENT_TYPES not in self.parts:
            self.problem(f"{CONTENT_TYPES} is missing")
            return
        root = self.xml(CONTENT_TYPES)
        if root is None:
            return
        defaults, overrides = {}, {}
        for d in root.iter(NS_CT + "Default"):
            ext = d.get("Extension", "").lower()
            if ext in defaults:
                self.problem(f"{CONTENT_TYPES}: Default for extension {ext} given twice")
            defaults[ext] = d.get("ContentType", "")
        for o in root.iter(NS_CT + "Override"):
            name = o.get("PartName", "")
            key = name.lstrip("/").lower()
            if key in overrides:
                self.problem(f"{CONTENT_TYPES}: Override for {name} given twice")
            overrides[key] = o.get("ContentType", "")
            if not name.startswith("/"):
                self.problem(f"{CONTENT_TYPES}: Override part name {name} does not start with /")
        for key in overrides:
            if not self.find_part(key):
                self.problem(f"{CONTENT_TYPES}: Override for /{key}, which is not in the package")
        for part in self.parts:
            if part == CONTENT_TYPES:
                continue
            ct = overrides.get(part.lower())
            if ct is None:
                base = posixpath.basename(part)
                ct = defaults.get(base.rpartition(".")[2].lower()) if "." in base else None
            if not ct:
                self.problem(f"{part}: no content type (neither an Override nor a Default for its extension)")
            else:
                self.content_types[part] = ct

    def resolve(self, source, target):
        """The part an internal target names, or None; relative targets start in the source's folder."""
        target = target.split("#", 1)[0]
        if not target:
            # Only a fragment: a place inside the source part itself.
            return self.find_part(source) if source else None
        for candidate in (target, urllib.parse.unquote(target)):
            if candidate.startswith("/"):
                path = posixpath.normpath(candidate)[1:]
            else:
                path = posixpath.normpath(posixpath.join(posixpath.dirname(source), candidate))
            if path.startswith("../") or path == "..":
                return None
            found = self.find_part(path)
            if found:
                return found
        return None

    def check_relationships(self):
        for rels_part in (p for p in self.parts if is_rels(p)):
            source = source_of_rels(rels_part)
            if source and not self.find_part(source):
                self.problem(f"{rels_part}: relationships of {source}, which is not in the package")
            root = self.xml(rels_part)
            if root is None:
                continue
            table = self.rels.setdefault(source, {})
            for rel in root.iter(NS_PKG_REL + "Relationship"):
                rid, rtype, target = rel.get("Id"), rel.get("Type", ""), rel.get("Target")
                if not rid or target is None:
                    self.problem(f"{rels_part}: a relationship without Id or Target")
                    continue
                if rid in table:
                    self.problem(f"{rels_part}: relationship id {rid} used twice")
                external = rel.get("TargetMode") == "External"
                resolved = None
                if not external:
                    resolved = self.resolve(source, target)
                    if resolved is None:
                        self.problem(f"{rels_part}: {rid} targets {target}, which is not in the package")
                table[rid] = (rtype, resolved, external)

    def check_references(self):
        for part in self.parts:
            if is_rels(part) or part == CONTENT_TYPES:
                continue
            ct = self.content_types.get(part, "")
            if not (ct.endswith("xml") or part.lower().endswith((".xml", ".vml"))):
                continue
            root = self.xml(part)
            if root is None:
                continue
            ids = self.rels.get(part, {})
            missing = set()
            for element in root.iter():
                for name, value in element.attrib.items():
                    # An empty reference stands for none; PowerPoint writes r:blip="" in diagram layouts.
                    if (name.startswith(NS_REL_REFS) or name == VML_RELID) and value and value not in ids:
                        missing.add((name.split("}", 1)[1], value))
            for attr, value in sorted(missing):
                self.problem(f"{part}: r:{attr}=\"{value}\" names no relationship of the part")
            self.check_link_actions(part, root, ids)

    def check_link_actions(self, part, root, ids):
        for element in root.iter():
            action = element.get("action", "")
            if not element.tag.endswith(LINK_ELEMENTS) or not action.startswith(("ppaction://hlinksldjump",
                                                                                  "ppaction://hlinkpres")):
                continue
            rel = ids.get(element.get(R_ID, ""))
            jump = action.startswith("ppaction://hlinksldjump")
            if rel is None or (jump and not rel_type_is(rel[0], "slide")) or (not jump and not rel[2]):
                wanted = "a slide relationship" if jump else "an external relationship"
                self.problem(f"{part}: a link with the action {action} does not name {wanted}")

    def check_reachable(self):
        reached, todo = set(), [""]
        while todo:
            source = todo.pop()
            for _, target, external in self.rels.get(source, {}).values():
                if target and not external and target not in reached:
                    reached.add(target)
                    todo.append(target)
        for part in self.parts:
            if part != CONTENT_TYPES and not is_rels(part) and part not in reached:
                self.problem(f"{part}: no relationship leads to this part")

    def related(self, source, rid, short_type):
        """The target of relationship `rid` of `source` if it has the given type, else None (reported)."""
        rel = self.rels.get(source, {}).get(rid)
        if rel is None:
            self.problem(f"{source}: r:id {rid} names no relationship")
            return None
        if not rel_type_is(rel[0], short_type):
            self.problem(f"{source}: r:id {rid} is a {rel[0].rsplit('/', 1)[-1]} relationship, not {short_type}")
            return None
        return rel[1]

    def check_presentation(self):
        main = [t for ty, t, ext in self.rels.get("", {}).values() if rel_type_is(ty, "officeDocument") and t]
        if len(main) != 1:
            self.problem(f"_rels/.rels: {len(main)} main document relationships instead of one")
            return
        presentation = main[0]
        root = self.xml(presentation)
        if root is None:
            return

        slides, slide_ids = self.slides, set()
        for sld in root.iter(NS_P + "sldId"):
            value = self.number(presentation, "sldId", sld.get("id"))
            if value is not None:
                if not FIRST_SLIDE_ID <= value <= LAST_SLIDE_ID:
                    self.problem(f"{presentation}: slide id {value} outside {FIRST_SLIDE_ID}..{LAST_SLIDE_ID}")
                if value in slide_ids:
                    self.problem(f"{presentation}: slide id {value} used twice")
                slide_ids.add(value)
            target = self.related(presentation, sld.get(R_ID), "slide")
            if target:
                if target in slides:
                    self.problem(f"{presentation}: {target} listed twice")
                slides.append(target)

        master_ids = set()
        for mst in root.iter(NS_P + "sldMasterId"):
            self.master_id(presentation, "slide master", mst.get("id"), master_ids)
            master = self.related(presentation, mst.get(R_ID), "slideMaster")
            if master is None:
                continue
            master_root = self.xml(master)
            if master_root is None:
                continue
            for lay in master_root.iter(NS_P + "sldLayoutId"):
                self.master_id(master, "slide layout", lay.get("id"), master_ids)
                layout = self.related(master, lay.get(R_ID), "slideLayout")
                if layout and self.one_related(layout, "slideMaster") not in (None, master):
                    self.problem(f"{layout}: listed by {master} but belongs to another master")
        for kind, short_type in (("notesMasterId", "notesMaster"), ("handoutMasterId", "handoutMaster")):
            for ref in root.iter(NS_P + kind):
                self.related(presentation, ref.get(R_ID), short_type)

        # A slide takes its look from one layout (whose master was checked above).
        for slide in slides:
            self.one_related(slide, "slideLayout")

        notes_of = {}
        for slide in slides:
            notes = [t for ty, t, ext in self.rels.get(slide, {}).values() if rel_type_is(ty, "notesSlide") and t]
            if len(notes) > 1:
                self.problem(f"{slide}: {len(notes)} notes slides")
            for n in notes:
                if n in notes_of:
                    self.problem(f"{n}: notes slide of both {notes_of[n]} and {slide}")
                notes_of.setdefault(n, slide)

        # Known by its content type, or by the relationship types writers use
        # (Strict Open XML spells the short name in camel case).
        app = {t for ty, t, ext in self.rels.get("", {}).values()
               if (rel_type_is(ty, "extended-properties") or rel_type_is(ty, "extendedProperties")) and t}
        app |= {p for p, ct in self.content_types.items() if ct == EXT_PROPS_CONTENT_TYPE}
        for part in sorted(app):
            app_root = self.xml(part)
            count = app_root.find(NS_EXT_PROPS + "Slides") if app_root is not None else None
            if count is not None and self.number(part, "Slides", count.text) != len(slides):
                self.problem(f"{part}: <Slides> says {(count.text or '').strip()}, the presentation has {len(slides)}")

    def one_related(self, part, short_type):
        """The target of the part's one relationship of this type; None (and reported) unless exactly one."""
        targets = [t for ty, t, ext in self.rels.get(part, {}).values() if rel_type_is(ty, short_type)]
        if len(targets) != 1:
            self.problem(f"{part}: {len(targets)} {short_type} relationships instead of one")
            return None
        return targets[0]

    def number(self, part, what, text):
        try:
            return int((text or "").strip())
        except ValueError:
            self.problem(f"{part}: {what} {text!r} is not a number")
            return None

    def master_id(self, part, what, text, seen):
        value = self.number(part, f"{what} id", text)
        if value is None:
            return
        if not FIRST_MASTER_ID <= value <= LAST_MASTER_ID:
            self.problem(f"{part}: {what} id {value} outside {FIRST_MASTER_ID}..{LAST_MASTER_ID}")
        if value in seen:
            self.problem(f"{part}: {what} id {value} already used by another master or layout")
        seen.add(value)


def inspect(path):
    """The package at `path`, checked: .problems as sentences (empty when sound), .slides."""
    package = Package(path)
    if package.open():
        package.check_content_types()
        package.check_relationships()
        package.check_references()
        package.check_reachable()
        package.check_presentation()
    if package.zip is not None:
        package.zip.close()
    return package


def check(path):
    return inspect(path).problems


def main(paths):
    failed = 0
    for path in paths:
        problems = check(path)
        for p in problems:
            print(f"{path}: {p}")
        failed += bool(problems)
    print(f"{len(paths)} package(s) checked, {failed} with problems")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
