#!/usr/bin/env python3
"""Fails when a layer reaches above itself.

The core and the command line must build without the window: they include no
header of src/gui and no Qt Widgets header. The run and the folder walk sit
between them and the window and obey the same rule. No CMake target compiles
a source file of another folder.

The command line, the run and the window are faces on the library: of the
engine they include only the public headers (orvanta/...); beside them,
their own headers, the headers of the faces below them (the window: the
run's and the folder walk's), Qt's and the system's. The run and the window
also keep the error trap (error_trap.h): the "Application Error" messages
of their own steps, under their own location tags, are theirs and not the
engine's.

Usage: check_layering.py REPOSITORY_ROOT
"""
import pathlib
import re
import sys

WIDGET_HEADER = re.compile(
    r'#\s*include\s*[<"](QtWidgets/|QWidget|QDialog|QMessageBox|QTreeWidget|QApplication|QAbstract(Button|ItemView)|'
    r'QPushButton|QLabel|QLineEdit|QComboBox|QFileDialog|QInputDialog|QProgressBar|QCheckBox|QGroupBox|QStyle|QMainWindow)')
INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"')
BELOW_THE_WINDOW = ("core", "cli", "run", "filelist")
# Each face on the library, with the folders of src/ whose headers it may
# include beside its own, and the core's headers it may include.
ON_THE_PUBLIC_API = {
    "cli": ((), ()),
    "run": ((), ("error_trap.h",)),
    "gui": (("run", "filelist"), ("error_trap.h",)),
}
ANY_INCLUDE = re.compile(r'#\s*include\s*([<"])([^>"]+)[>"]')


def engine_includes(src: pathlib.Path, layer: str) -> list:
    """Where a layer on the public API includes a header from below it."""
    faces, kept = ON_THE_PUBLIC_API[layer]
    own = {p.name for p in (src / layer).rglob("*.h")}
    own |= {p.name for face in faces for p in (src / face).rglob("*.h")}
    own |= set(kept)
    engine = {p.name for p in src.rglob("*.h") if p.parent.name != layer and p.name not in own}
    problems = []
    for path in sorted((src / layer).rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = ANY_INCLUDE.search(line)
            if not match or match.group(2).startswith("orvanta/"):
                continue
            quoted, name = match.group(1) == '"', pathlib.PurePath(match.group(2)).name
            if (quoted and name not in own) or (not quoted and name in engine):
                problems.append(f"{path.relative_to(src.parent)}:{number}: includes the engine below the library's "
                                f"API: {line.strip()}")
    return problems


# The engine's layers, lowest first: a file of one includes headers of its
# own layer and the layers before it, never of a layer after it.
CORE_LAYERS = ("common", "package", "office", "model", "piece", "automation", "cutter")


def core_order(src: pathlib.Path) -> list:
    core = src / "core"
    layer_of = {}
    for rank, layer in enumerate(CORE_LAYERS):
        for header in (core / layer).glob("*.h"):
            layer_of[header.name] = rank
    problems = []
    for rank, layer in enumerate(CORE_LAYERS):
        for path in sorted((core / layer).glob("*")):
            if path.suffix not in (".h", ".cpp", ".in"):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.search(line)
                if not match:
                    continue
                above = layer_of.get(pathlib.PurePath(match.group(1)).name, -1)
                if above > rank:
                    problems.append(f"{path.relative_to(src.parent)}:{number}: the {layer} layer includes a header of "
                                    f"the {CORE_LAYERS[above]} layer above it: {line.strip()}")
    unplaced = [p.name for p in core.glob("*") if p.is_file() and p.name != "CMakeLists.txt"]
    problems += [f"src/core/{name}: in no layer's folder" for name in unplaced]
    return problems


def main(root: pathlib.Path) -> int:
    src = root / "src"
    gui_headers = {p.name for p in (src / "gui").glob("*.h")}
    problems = []
    for layer in BELOW_THE_WINDOW:
        for path in sorted((src / layer).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                where = f"{path.relative_to(root)}:{number}"
                if WIDGET_HEADER.search(line):
                    problems.append(f"{where}: includes a Qt Widgets header: {line.strip()}")
                match = INCLUDE.search(line)
                if match and (pathlib.PurePath(match.group(1)).name in gui_headers or "gui/" in match.group(1)):
                    problems.append(f"{where}: includes a header of the window: {line.strip()}")
    for layer in ON_THE_PUBLIC_API:
        problems += engine_includes(src, layer)
    problems += core_order(src)
    for cmake in sorted(root.rglob("CMakeLists.txt")):
        if any(part.startswith("build") for part in cmake.relative_to(root).parts):
            continue
        for number, line in enumerate(cmake.read_text(encoding="utf-8").splitlines(), 1):
            if re.search(r'(\.\./|\$\{PROJECT_SOURCE_DIR\}/)[\w/.-]+\.(cpp|cc)\b', line):
                problems.append(f"{cmake.relative_to(root)}:{number}: compiles another folder's file: {line.strip()}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layering problem(s)")
        return 1
    print("layering holds")
    return 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1]).resolve()))
