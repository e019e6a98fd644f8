/*
 * Holds the converter script as one raw string that the program hands to python3 as its source.
 * The script connects to LibreOffice over a named pipe and loads the deck once, read-only and
 * hidden. It then removes linked pictures from the deck. For each requested piece, it cuts the
 * loaded deck down and saves it, then restores the deck for the next piece.
 */
#include "office_script.h"

namespace orvanta {

// The script polls for the pipe every 0.05 s and gives up with an error once soffice has exited.
// Linked pictures are looked for on slides, masters and notes pages, and inside groups. Children
// are walked from the last index down, so removing one does not shift those still to come. Each
// piece removes the slides it does not keep, last first, inside one undo context, saves, then
// undoes. If the slide count is not restored, the deck is loaded again without repeating the
// warnings. Input lines of an unknown kind or the wrong field count are skipped. An empty
// CONVERTED_PPTX skips the Office Open XML copy.
const char kOfficeScript[] = R"PY(
import os, sys, time, subprocess
started = time.time()

def say(*fields):
    sys.stdout.write("\t".join(str(f).replace("\t", " ").replace("\n", " ") for f in fields) + "\n")
    sys.stdout.flush()

try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
except Exception as e:
    say("error", "LibreOffice's Python bridge cannot be loaded (%s)" % e)
    sys.exit(1)

soffice, profile, pipe, source, converted = sys.argv[1:6]

def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p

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
            say("error", "LibreOffice ended before it could be reached (exit status %d)" % office.returncode)
            sys.exit(1)
        time.sleep(0.05)
desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)

def load():
    # No link is updated and no macro runs: a deck cannot make LibreOffice
    # read the user's files or the network on its behalf.
    return desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (
        prop("Hidden", True), prop("ReadOnly", True), prop("UpdateDocMode", 0),
        prop("MacroExecutionMode", 0)))

def shapes_of(container):
    for i in range(container.Count - 1, -1, -1):
        shape = container.getByIndex(i)
        yield container, shape
        if shape.supportsService("com.sun.star.drawing.GroupShape"):
            yield from shapes_of(shape)

def linked_origin(shape):
    if not shape.supportsService("com.sun.star.drawing.GraphicObjectShape"):
        return None
    try:
        graphic = shape.Graphic
        if graphic is not None and graphic.Linked:
            return graphic.OriginURL or "?"
    except Exception:
        return None
    return None

# A picture linked to a file or a web address stays out of the pieces:
# LibreOffice would store the bytes it read in their place.
def drop_links(doc, report):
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
                        say("warning", "%s: linked picture %s left out; only its link could be kept, and "
                                       "LibreOffice would store the picture itself" % (where, origin))

doc = load()
if doc is None or not doc.supportsService("com.sun.star.presentation.PresentationDocument"):
    say("error", "source file could not be loaded as a presentation")
    sys.exit(1)
drop_links(doc, True)
count = doc.DrawPages.Count
if converted:
    doc.storeToURL(uno.systemPathToFileUrl(converted), (prop("FilterName", "Impress MS PowerPoint 2007 XML"),))
say("opened", count)
sys.stderr.write("orvanta: opened in %.2f s\n" % (time.time() - started))

names = [doc.DrawPages.getByIndex(i).Name for i in range(count)]
siblings = {}

def relink(page, keep):
    # A jump to a slide that another piece holds opens that piece.
    from com.sun.star.presentation.ClickAction import BOOKMARK, DOCUMENT
    kept = {names[i - 1] for i in keep}
    for container, shape in shapes_of(page):
        try:
            if shape.OnClick != BOOKMARK or shape.Bookmark in kept:
                continue
            target = names.index(shape.Bookmark) + 1
        except Exception:
            continue
        if target in siblings:
            shape.OnClick = DOCUMENT
            shape.Bookmark = siblings[target]

def write_piece(number, out, filter_name, keep):
    global doc
    undo = doc.UndoManager
    undo.enterUndoContext("piece")
    try:
        for i in range(count, 0, -1):
            page = doc.DrawPages.getByIndex(i - 1)
            if i in keep:
                relink(page, keep)
            else:
                doc.DrawPages.remove(page)
    finally:
        undo.leaveUndoContext()
    try:
        doc.storeToURL(uno.systemPathToFileUrl(out), (prop("FilterName", filter_name), prop("Overwrite", True)))
    finally:
        undo.undo()
        # The deck as loaded is what every piece starts from; should undoing
        # not bring it back whole, it is loaded again.
        if doc.DrawPages.Count != count:
            doc.close(True)
            doc = load()
            drop_links(doc, False)

for line in sys.stdin:
    fields = line.rstrip("\n").split("\t")
    if fields[0] == "link" and len(fields) == 3:
        siblings[int(fields[1])] = fields[2]
    elif fields[0] == "piece" and len(fields) == 5:
        number = fields[1]
        try:
            keep = {int(s) for s in fields[4].split(",") if s}
            write_piece(number, fields[2], fields[3], keep)
            say("saved", number)
        except Exception as e:
            say("failed", number, getattr(e, "Message", "") or str(e) or type(e).__name__)

try:
    doc.close(True)
    # Ended in its own time, LibreOffice removes its pipe from /tmp.
    desktop.terminate()
    office.wait(20)
except Exception:
    pass
)PY";

}  // namespace orvanta
