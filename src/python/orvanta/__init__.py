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


from ._orvanta import (  # noqa: E402  (the native half raises the classes above)
    KINDS,
    CancelToken,
    Failure,
    Piece,
    Plan,
    PlannedPiece,
    Progress,
    __version__,
    plan,
    split,
    split_bytes,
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
    "plan",
    "split",
    "split_bytes",
)
