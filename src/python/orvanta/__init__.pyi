# SPDX-License-Identifier: GPL-3.0-or-later
# Written by hand; checked against the module with mypy's stubtest.
import os
from typing import Callable, List, Optional, Sequence, Tuple, Union

_Path = Union[str, "os.PathLike[str]"]
_Ranges = Union[str, Sequence[Union[int, Tuple[int, int]]], None]

__version__: str
KINDS: Tuple[str, ...]

class Error(Exception):
    deck: str
    step: int
    kind: str
    message: str
    failures: List[Failure]
    pieces: List[Piece]

class NotAPresentationError(Error): ...
class DamagedError(Error): ...
class ReadError(Error): ...
class WriteError(Error): ...
class LibreOfficeError(Error): ...
class Cancelled(Error): ...

class Failure:
    @property
    def deck(self) -> str: ...
    @property
    def step(self) -> int: ...
    @property
    def kind(self) -> str: ...
    @property
    def message(self) -> str: ...

class Progress:
    @property
    def slides_taken(self) -> int: ...
    @property
    def slides_to_take(self) -> int: ...
    @property
    def pieces_written(self) -> int: ...

class Piece:
    @property
    def number(self) -> int: ...
    @property
    def path(self) -> str: ...
    @property
    def name(self) -> str: ...
    @property
    def slides(self) -> List[int]: ...
    @property
    def label(self) -> str: ...
    @property
    def data(self) -> Optional[bytes]: ...

class PlannedPiece:
    @property
    def number(self) -> int: ...
    @property
    def path(self) -> str: ...
    @property
    def slides(self) -> List[int]: ...
    @property
    def label(self) -> str: ...

class Plan:
    @property
    def slide_count(self) -> int: ...
    @property
    def pieces(self) -> List[PlannedPiece]: ...
    @property
    def homes(self) -> List[Optional[Tuple[int, int]]]: ...
    @property
    def left_out(self) -> List[str]: ...
    @property
    def deck_has_no_sections(self) -> bool: ...

class CancelToken:
    def __init__(self) -> None: ...
    def cancel(self) -> None: ...
    @property
    def cancelled(self) -> bool: ...

def plan(
    path: _Path,
    every: int = 10,
    *,
    out: _Path = "",
    ranges: _Ranges = None,
    sections: bool = False,
    format: str = "same",
) -> Plan: ...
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
) -> List[Piece]: ...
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
) -> List[Piece]: ...
