# SPDX-License-Identifier: GPL-3.0-or-later
"""Cut presentations into pieces of slides: every N slides, by slide ranges or by sections.

    import orvanta
    pieces = orvanta.split("Deck.pptx", every=10, out="pieces")
    chunks = orvanta.split_bytes(open("Deck.pptx", "rb").read(), every=5)

A piece holds its slides exactly as the source shows them; links between slides
that land in different pieces open the other piece. Decks are cut with the GIL
released, so threads cut decks side by side; Ctrl-C stops every cut and leaves
no piece behind.
"""

from typing import List, Tuple


class Error(Exception):
    """A deck could not be cut, or not wholly.

    deck, step, kind and message describe the first failure; failures lists
    them all (orvanta.Failure), and pieces the pieces written all the same.
    """

    deck: str = ""
    step: int = 0
    kind: str = "other"
    message: str = ""
    failures: List["Failure"] = []
    pieces: List["Piece"] = []


class NotAPresentationError(Error):
    """The file is not a presentation (or is encrypted)."""


class DamagedError(Error):
    """The presentation is damaged."""


class ReadError(Error):
    """The deck does not exist or cannot be read."""


class WriteError(Error):
    """A piece cannot be written, or would replace the deck itself."""


class LibreOfficeError(Error):
    """A 97-2003 or OpenDocument deck needs LibreOffice Impress, or LibreOffice failed to convert it."""


class Cancelled(Error):
    """The cut was stopped through its CancelToken; no piece was left behind."""


import os  # noqa: E402
from typing import Callable, Optional, Sequence, Union  # noqa: E402

from . import _orvanta  # noqa: E402  (the native half raises the classes above)
from ._orvanta import KINDS, CancelToken, Failure, Piece, Plan, PlannedPiece, Progress, __version__  # noqa: E402

_Path = Union[str, "os.PathLike[str]"]
_Ranges = Union[str, Sequence[Union[int, Tuple[int, int]]], None]

_WAYS = """
    The deck is cut every `every` slides (0: one piece with every slide), or by
    `ranges` ("1-5,6,9-" or a list of slide numbers and (first, last) pairs, last 0
    meaning the last slide), or by its sections (`sections=True`). `format` is
    "same" or "pptx": the pieces of a 97-2003 or OpenDocument deck (cut through
    LibreOffice) in their own format or in Office Open XML.
"""

_CUTTING = """
    `progress(p)` hears of each slide and piece (orvanta.Progress) on the calling
    thread. The GIL is released while the deck is cut, so other threads run and
    cut decks of their own. Ctrl-C raises KeyboardInterrupt and `cancel` (a
    CancelToken) raises Cancelled; either way the cut stops and leaves no piece.
    A failure raises the Error subclass for its kind, with .failures and the
    .pieces written all the same; a deck that loses only what it lacks (a missing
    picture) is no failure.
"""


def plan(
    path: _Path,
    every: int = 10,
    *,
    out: _Path = "",
    ranges: _Ranges = None,
    sections: bool = False,
    format: str = "same",
) -> Plan:
    return _orvanta.plan(path, every, out, ranges, sections, format)


def split(
    path: _Path,
    every: int = 10,
    *,
    out: _Path,
    ranges: _Ranges = None,
    sections: bool = False,
    format: str = "same",
    progress: Optional[Callable[[Progress], object]] = None,
    cancel: Optional[CancelToken] = None,
) -> List[Piece]:
    return _orvanta.split(path, every, out, ranges, sections, format, progress, cancel)


def split_bytes(
    data: bytes,
    every: int = 10,
    *,
    name: str = "deck",
    ranges: _Ranges = None,
    sections: bool = False,
    format: str = "same",
    progress: Optional[Callable[[Progress], object]] = None,
    cancel: Optional[CancelToken] = None,
) -> List[Piece]:
    return _orvanta.split_bytes(data, every, name, ranges, sections, format, progress, cancel)


plan.__doc__ = (
    """Opens the deck at `path` and plans its cut, writing nothing: Plan.pieces with
    their names (in folder `out`), slides and labels, and where each slide lands.
"""
    + _WAYS
    + """
    Raises the Error subclass for its kind when the deck cannot be read.
"""
)
split.__doc__ = (
    """Cuts the deck at `path` into the existing folder `out`; returns the pieces
    written (Piece.path, Piece.slides), as orvanta-split writes them.
"""
    + _WAYS
    + _CUTTING
)
split_bytes.__doc__ = (
    """Cuts the deck held in `data` and returns its pieces with their bytes
    (Piece.data, Piece.name); nothing stays on disk. The deck's format is told
    from its content; `name` names the pieces ("deck" gives deck-0001.pptx).
"""
    + _WAYS
    + _CUTTING
)

__all__: Tuple[str, ...] = (
    "KINDS",
    "CancelToken",
    "Cancelled",
    "DamagedError",
    "Error",
    "Failure",
    "LibreOfficeError",
    "NotAPresentationError",
    "Piece",
    "Plan",
    "PlannedPiece",
    "Progress",
    "ReadError",
    "WriteError",
    "__version__",
    "plan",
    "split",
    "split_bytes",
)
