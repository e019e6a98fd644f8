# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python module as a pipeline author uses it, beside the built orvanta-split."""

import concurrent.futures
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

import orvanta

CORPUS = pathlib.Path(os.environ["ORVANTA_CORPUS_DIR"])
SAMPLES = pathlib.Path(os.environ["ORVANTA_SAMPLES_DIR"])
SPLIT = os.environ["ORVANTA_SPLIT"]
DECKGEN = os.environ["ORVANTA_DECKGEN"]
TOUR = SAMPLES / "Orvanta Tour (24 slides).pptx"
ALBUM = SAMPLES / "Photo Album (15 slides).pptx"
LAYOUTS = CORPUS / "poi" / "layouts.pptx"


@pytest.fixture(autouse=True)
def private_tmp(tmp_path, monkeypatch):
    """The module's temporary files go to a folder of the test's own, which must end empty."""
    tmp = tmp_path / "tmp"
    tmp.mkdir()
    monkeypatch.setenv("TMPDIR", str(tmp))
    yield
    assert list(tmp.iterdir()) == []


def command_line_pieces(deck, out, *options):
    out.mkdir(exist_ok=True)
    subprocess.run([SPLIT, "-q", "-o", str(out), *options, str(deck)], check=True)
    return {p.name: p.read_bytes() for p in out.iterdir()}


class TestThePiecesAreTheCommandLines:
    def test_from_a_path(self, tmp_path):
        out = tmp_path / "py"
        out.mkdir()
        pieces = orvanta.split(TOUR, 5, out=out)
        expected = command_line_pieces(TOUR, tmp_path / "cli", "-e", "5")
        assert [p.name for p in pieces] == sorted(expected)
        assert [p.slides for p in pieces] == [[1, 2, 3, 4, 5], [6, 7, 8, 9, 10], [11, 12, 13, 14, 15],
                                              [16, 17, 18, 19, 20], [21, 22, 23, 24]]
        for piece in pieces:
            assert piece.data is None
            assert pathlib.Path(piece.path).read_bytes() == expected[piece.name]

    def test_from_bytes(self, tmp_path):
        pieces = orvanta.split_bytes(TOUR.read_bytes(), 7, name=TOUR.name)
        expected = command_line_pieces(TOUR, tmp_path / "cli", "-e", "7")
        assert {p.name: p.data for p in pieces} == expected

    def test_ranges_and_sections(self, tmp_path):
        pieces = orvanta.split_bytes(LAYOUTS.read_bytes(), ranges="2-3,9-", name="layouts.pptx")
        expected = command_line_pieces(LAYOUTS, tmp_path / "cli", "--ranges", "2-3,9-")
        assert {p.name: p.data for p in pieces} == expected
        assert [p.label for p in pieces] == ["2-3", "9-"]
        listed = orvanta.split_bytes(LAYOUTS.read_bytes(), ranges=[(2, 3), 9], name="layouts.pptx")
        assert [p.slides for p in listed] == [[2, 3], [9]]
        plan = orvanta.plan(TOUR, sections=True, out=tmp_path)
        sections = command_line_pieces(TOUR, tmp_path / "sections", "--sections")
        assert sorted(pathlib.Path(p.path).name for p in plan.pieces) == sorted(sections)


@pytest.mark.skipif(
    shutil.which("soffice") is None, reason="LibreOffice (soffice) is not on the PATH; scripts/test.sh installs it"
)
def test_a_97_2003_deck_from_bytes_goes_through_libreoffice_and_leaves_nothing():
    legacy = (CORPUS / "legacy" / "bullets.ppt").read_bytes()
    slides = orvanta.plan(CORPUS / "legacy" / "bullets.ppt").slide_count
    pieces = orvanta.split_bytes(legacy, 1, name="talk", format="pptx")
    assert [p.name for p in pieces] == [f"talk-{i:04d}.pptx" for i in range(1, slides + 1)]
    assert all(p.data.startswith(b"PK") for p in pieces)


class TestPlan:
    def test_plan_writes_nothing_and_names_the_pieces(self, tmp_path):
        plan = orvanta.plan(ALBUM, 4, out=tmp_path)
        assert plan.slide_count == 15
        assert [p.slides for p in plan.pieces][-1] == [13, 14, 15]
        assert plan.pieces[0].path == str(tmp_path / "Photo Album (15 slides)-0001.pptx")
        assert plan.homes[5] == (1, 2)  # slide 6: the second slide of the second piece
        assert list(tmp_path.glob("*.pptx")) == []

    def test_wrong_requests_are_value_errors(self):
        with pytest.raises(ValueError):
            orvanta.plan(ALBUM, ranges="5-2")
        with pytest.raises(ValueError):
            orvanta.plan(ALBUM, ranges="1-2", sections=True)
        with pytest.raises(ValueError):
            orvanta.split_bytes(b"", format="odp")


class TestFailures:
    def test_a_missing_deck(self, tmp_path):
        with pytest.raises(orvanta.ReadError) as caught:
            orvanta.split(tmp_path / "Gone.pptx", out=tmp_path)
        error = caught.value
        assert (error.deck, error.kind, error.step) == ("Gone.pptx", "missing-file", 100)
        assert error.failures[0].kind == "missing-file"
        assert error.pieces == []

    # The exception's class follows where the cut failed, not the words of
    # the paths its message quotes.
    def test_paths_holding_the_words_of_other_kinds(self, tmp_path):
        (tmp_path / "password").mkdir()
        (tmp_path / "password" / "plain").write_bytes(b"a file where a folder should be")
        cases = [
            (tmp_path / "Out of memory" / "LibreOffice" / "Gone.pptx", tmp_path, orvanta.ReadError, "missing-file"),
            (tmp_path / "password" / "plain" / "Deck.pptx", tmp_path, orvanta.ReadError, "cannot-read"),
        ]
        for deck, out, error, kind in cases:
            with pytest.raises(error) as caught:
                orvanta.split(deck, out=out)
            assert caught.value.kind == kind, str(caught.value)

    def test_bytes_that_are_no_presentation(self):
        with pytest.raises(orvanta.NotAPresentationError) as caught:
            orvanta.split_bytes(b"plain text, not a deck")
        assert caught.value.kind == "not-a-presentation"
        assert isinstance(caught.value, orvanta.Error)

    def test_a_damaged_deck(self):
        damaged = CORPUS / "poi" / "clusterfuzz-testcase-minimized-POIFuzzer-5205835528404992.pptx"
        with pytest.raises(orvanta.DamagedError) as caught:
            orvanta.plan(damaged)
        assert caught.value.kind in orvanta.KINDS

    def test_an_unwritable_folder(self, tmp_path):
        with pytest.raises(ValueError):
            orvanta.split(ALBUM, out=tmp_path / "no such folder")


class TestProgressAndCancelling:
    def test_progress_is_told_on_the_calling_thread(self):
        seen = []
        pieces = orvanta.split_bytes(ALBUM.read_bytes(), 5,
                                     progress=lambda p: seen.append((threading.get_ident(), p.slides_taken,
                                                                     p.pieces_written)))
        assert len(pieces) == 3
        assert seen and {t for t, _, _ in seen} == {threading.get_ident()}
        taken = [s for _, s, _ in seen]
        assert taken == sorted(taken) and taken[-1] == 15

    def test_a_callback_that_raises_stops_the_cut_and_leaves_nothing(self, tmp_path):
        def stop(progress):
            raise RuntimeError("enough")

        with pytest.raises(RuntimeError, match="enough"):
            orvanta.split(TOUR, 1, out=tmp_path, progress=stop)
        assert list(tmp_path.glob("*.pptx")) == []

    def test_a_cancel_token_and_a_cut_after_it(self, tmp_path):
        token = orvanta.CancelToken()
        with pytest.raises(orvanta.Cancelled):
            orvanta.split(TOUR, 1, out=tmp_path, cancel=token,
                          progress=lambda p: token.cancel() if p.pieces_written >= 1 else None)
        assert token.cancelled
        assert list(tmp_path.glob("*.pptx")) == []
        assert len(orvanta.split(TOUR, 12, out=tmp_path)) == 2

        # Cancelled on hearing of the last piece: the cut has ended by then,
        # but the call has not, and the caller asked for no pieces.
        last = orvanta.CancelToken()
        (tmp_path / "last").mkdir()
        with pytest.raises(orvanta.Cancelled):
            orvanta.split(TOUR, 12, out=tmp_path / "last", cancel=last,
                          progress=lambda p: last.cancel() if p.pieces_written == 2 else None)
        assert list((tmp_path / "last").glob("*.pptx")) == []


def test_threads_cut_in_parallel():
    decks = [TOUR, ALBUM, LAYOUTS, TOUR]
    alone = [[p.data for p in orvanta.split_bytes(d.read_bytes(), 3, name=d.name)] for d in decks]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda d: [p.data for p in orvanta.split_bytes(d.read_bytes(), 3, name=d.name)],
                                 decks))
    assert together == alone


CTRL_C_SCRIPT = textwrap.dedent("""
    import os, signal, sys, threading
    import orvanta

    deck, out = sys.argv[1], sys.argv[2]
    results = {}
    done = [threading.Event() for _ in range(3)]
    cutting = set()
    lock = threading.Lock()

    # Ctrl-C once all three are cutting, from whichever is last to begin.
    def progress(i):
        def told(p):
            with lock:
                if i in cutting:
                    return
                cutting.add(i)
                if len(cutting) == 3:
                    os.kill(os.getpid(), signal.SIGINT)
        return told

    def cut(i):
        folder = os.path.join(out, str(i))
        os.mkdir(folder)
        try:
            orvanta.split(deck, 1, out=folder, progress=progress(i))
            results[i] = "finished"
        except KeyboardInterrupt:
            results[i] = "interrupted"
        done[i].set()

    # The main thread hears Ctrl-C too, wherever it is. (A join that Ctrl-C
    # interrupts may take the thread for ended: the events say it.)
    threads = [threading.Thread(target=cut, args=(i,)) for i in range(3)]
    for t in threads:
        try:
            t.start()
        except KeyboardInterrupt:
            pass
    for event in done:
        while True:
            try:
                if event.wait(1):
                    break
            except KeyboardInterrupt:
                pass
    for t in threads:
        t.join()
    print(" ".join(results[i] for i in range(3)))
""")



def test_ctrl_c_stops_every_thread_and_leaves_nothing(tmp_path):
    # Three hundred pieces each: every cut is still going when Ctrl-C comes.
    deck = tmp_path / "Long.pptx"
    runtime = tmp_path / "runtime"  # Qt's, kept out of the temporary folder watched above
    runtime.mkdir(mode=0o700)
    subprocess.run([DECKGEN, "--slides", "300", "--pictures", "3", "--out", str(deck)], check=True,
                   capture_output=True,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(runtime)))
    script = tmp_path / "cut.py"
    script.write_text(CTRL_C_SCRIPT)
    out = tmp_path / "out"
    out.mkdir()
    run = subprocess.run([sys.executable, str(script), str(deck), str(out)], capture_output=True, text=True,
                         timeout=300, env=dict(os.environ))
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["interrupted"] * 3
    assert [p for p in out.rglob("*") if p.is_file()] == []
