import os, sys, time

# One file, two roles. Run by python3 it starts LibreOffice, and relays our
# lines; loaded by LibreOffice's own Python loader (see main) it is the
# Cutter, which works on the document inside LibreOffice's process. Every
# call across the pipe between the two costs about a millisecond, and a deck
# has hundreds of shapes to look at: inside, the same walk takes a hundredth
# of the time.

try:
    import uno, unohelper
    from com.sun.star.beans import PropertyValue
    from com.sun.star.task import XJob
except Exception as e:
    if __name__ != "__main__":
        raise
    sys.stdout.write("error\tLibreOffice's Python bridge cannot be loaded (%s)\n" % str(e).replace("\n", " "))
    sys.exit(1)

IMPLEMENTATION = "org.example.orvanta.Cutter"


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def line(*fields):
    return "\t".join(str(f).replace("\t", " ").replace("\n", " ") for f in fields)


def message_of(e):
    return getattr(e, "Message", "") or str(e) or type(e).__name__


def shapes_of(container):
    for i in range(container.Count - 1, -1, -1):
        shape = container.getByIndex(i)
        yield container, shape
        if shape.ShapeType == "com.sun.star.drawing.GroupShape":
            yield from shapes_of(shape)


def linked_origin(shape):
    if not shape.ShapeType.endswith(".GraphicObjectShape"):
        return None
    try:
        graphic = shape.Graphic
        if graphic is not None and graphic.Linked:
            return graphic.OriginURL or "?"
    except Exception:
        return None
    return None


class Cutter(unohelper.Base, XJob):
    def __init__(self, context):
        self.context = context
        self.doc = None
        self.source = None
        self.count = 0
        self.names = []
        self.siblings = {}

    # Each call is one operation, named by "op"; the answer is our lines.
    def execute(self, args):
        a = {nv.Name: nv.Value for nv in args}
        try:
            return getattr(self, "do_" + a["op"])(a)
        except Exception as e:
            if a.get("op") == "piece":
                return line("failed", a.get("number", "?"), message_of(e))
            return line("error", message_of(e))

    def load(self):
        desktop = self.context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", self.context)
        # No link is updated and no macro runs: a deck cannot make LibreOffice
        # read the user's files or the network on its behalf.
        return desktop.loadComponentFromURL(uno.systemPathToFileUrl(self.source), "_blank", 0, (
            prop("Hidden", True), prop("ReadOnly", True), prop("UpdateDocMode", 0),
            prop("MacroExecutionMode", 0)))

    # A picture linked to a file or a web address stays out of the pieces:
    # LibreOffice would store the bytes it read in their place.
    def drop_links(self, report):
        doc = self.doc
        said = []
        pages = [("slide %d" % (i + 1), doc.DrawPages.getByIndex(i)) for i in range(doc.DrawPages.Count)]
        pages += [("master %d" % (i + 1), doc.MasterPages.getByIndex(i)) for i in range(doc.MasterPages.Count)]
        for where, page in pages:
            pages_too = [page]
            try:
                pages_too.append(page.NotesPage)
            except Exception:
                pass
            for p in pages_too:
                for container, shape in list(shapes_of(p)):
                    origin = linked_origin(shape)
                    if origin is not None:
                        container.remove(shape)
                        if report:
                            said.append(line("warning", "%s: linked picture %s left out; only its link could be "
                                                        "kept, and LibreOffice would store the picture itself"
                                             % (where, origin)))
        return said

    def do_open(self, a):
        self.source = a["source"]
        self.doc = self.load()
        if self.doc is None or not self.doc.supportsService("com.sun.star.presentation.PresentationDocument"):
            return line("error", "source file could not be loaded as a presentation")
        said = self.drop_links(True)
        self.count = self.doc.DrawPages.Count
        self.names = [self.doc.DrawPages.getByIndex(i).Name for i in range(self.count)]
        if a.get("converted"):
            self.doc.storeToURL(uno.systemPathToFileUrl(a["converted"]),
                                (prop("FilterName", "Impress MS PowerPoint 2007 XML"),))
        return "\n".join(said + [line("opened", self.count)])

    def do_link(self, a):
        self.siblings[int(a["slide"])] = a["file"]
        return ""

    # A jump to a slide that another piece holds opens that piece. What it
    # changes is noted in `changed`, so that the next piece starts from the
    # deck as loaded.
    def relink(self, page, keep, changed):
        from com.sun.star.presentation.ClickAction import BOOKMARK, DOCUMENT
        kept = {self.names[i - 1] for i in keep}
        for container, shape in shapes_of(page):
            try:
                if shape.OnClick != BOOKMARK or shape.Bookmark in kept:
                    continue
                target = self.names.index(shape.Bookmark) + 1
            except Exception:
                continue
            if target in self.siblings:
                changed.append((shape, shape.OnClick, shape.Bookmark))
                shape.OnClick = DOCUMENT
                shape.Bookmark = self.siblings[target]

    def do_piece(self, a):
        number = a["number"]
        keep = {int(s) for s in a["slides"].split(",") if s}
        doc = self.doc
        undo = doc.UndoManager
        # A piece that keeps every slide removes nothing: its context stays
        # empty, LibreOffice drops it, and there is nothing to undo.
        title = "orvanta piece %s" % number
        relinked = []
        undo.enterUndoContext(title)
        try:
            for i in range(self.count, 0, -1):
                page = doc.DrawPages.getByIndex(i - 1)
                if i in keep:
                    self.relink(page, keep, relinked)
                else:
                    doc.DrawPages.remove(page)
        finally:
            undo.leaveUndoContext()
        try:
            doc.storeToURL(uno.systemPathToFileUrl(a["out"]),
                           (prop("FilterName", a["filter"]), prop("Overwrite", True)))
        finally:
            if undo.isUndoPossible() and undo.getCurrentUndoActionTitle() == title:
                undo.undo()
            for shape, action, bookmark in reversed(relinked):
                try:
                    shape.OnClick = action
                    shape.Bookmark = bookmark
                except Exception:
                    pass
            # The deck as loaded is what every piece starts from; should undoing
            # not bring it back whole, it is loaded again.
            if doc.DrawPages.Count != self.count:
                doc.close(True)
                self.doc = self.load()
                self.drop_links(False)
        return line("saved", number)

    def do_close(self, a):
        if self.doc is not None:
            self.doc.close(True)
            self.doc = None
        return ""


g_ImplementationHelper = unohelper.ImplementationHelper()
g_ImplementationHelper.addImplementation(Cutter, IMPLEMENTATION, (IMPLEMENTATION,))


def main():
    import subprocess
    from com.sun.star.beans import NamedValue
    from com.sun.star.connection import NoConnectException
    started = time.time()

    def say(text):
        if text:
            sys.stdout.write(text + "\n")
            sys.stdout.flush()

    soffice, profile, pipe, source, converted = sys.argv[1:6]
    office = subprocess.Popen([soffice, "--headless", "--invisible", "--nologo", "--nodefault", "--norestore",
                               "--nolockcheck", "-env:UserInstallation=" + profile,
                               "--accept=pipe,name=%s;urp;" % pipe],
                              stdin=subprocess.DEVNULL, stdout=sys.stderr, stderr=sys.stderr)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    while True:
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except NoConnectException:
            if office.poll() is not None:
                say(line("error", "LibreOffice ended before it could be reached (exit status %d)" % office.returncode))
                sys.exit(1)
            time.sleep(0.05)
    try:
        loader = context.ServiceManager.createInstanceWithContext("com.sun.star.loader.Python", context)
        factory = loader.activate(IMPLEMENTATION, "", uno.systemPathToFileUrl(os.path.abspath(__file__)), None)
        cutter = factory.createInstanceWithContext(context)
        if cutter is None:
            raise RuntimeError("no instance")
    except Exception as e:
        # The same work from here, every call across the pipe: slower, not
        # different.
        sys.stderr.write("orvanta: LibreOffice's Python loader cannot run the cutter inside it (%s); "
                         "working across its pipe\n" % message_of(e))
        cutter = Cutter(context)

    def call(op, **fields):
        args = []
        for name, value in [("op", op)] + list(fields.items()):
            nv = NamedValue()
            nv.Name = name
            nv.Value = value
            args.append(nv)
        return cutter.execute(tuple(args))

    try:
        opened = call("open", source=source, converted=converted)
    except Exception as e:
        opened = line("error", message_of(e))
    say(opened)
    if opened.split("\n")[-1].split("\t")[0] != "opened":
        sys.exit(1)
    sys.stderr.write("orvanta: opened in %.2f s\n" % (time.time() - started))

    for text in sys.stdin:
        fields = text.rstrip("\n").split("\t")
        try:
            if fields[0] == "link" and len(fields) == 3:
                say(call("link", slide=fields[1], file=fields[2]))
            elif fields[0] == "piece" and len(fields) == 5:
                say(call("piece", number=fields[1], out=fields[2], filter=fields[3], slides=fields[4]))
        except Exception as e:
            if fields[0] == "piece" and len(fields) == 5:
                say(line("failed", fields[1], message_of(e)))

    try:
        call("close")
        # Ended in its own time, LibreOffice removes its pipe from /tmp.
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        desktop.terminate()
        office.wait(20)
    except Exception:
        pass


if __name__ == "__main__":
    main()
