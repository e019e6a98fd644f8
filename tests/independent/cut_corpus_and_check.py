#!/usr/bin/env python3
"""Cuts every real deck of the corpus with the built orvanta-split and checks
every piece with check_pptx.py, which shares no code with the program.

A deck that check_pptx.py finds sound must be cut without a failure (exit
status 0) into pieces <name>-0001.<ext>, ... of N slides each but the last,
and nothing else may be left in the output folder. A deck it finds unsound
(the damaged ones among the real decks) may be refused; whatever pieces were
written for it are checked all the same.

Usage: cut_corpus_and_check.py ORVANTA_SPLIT CORPUS_DIR [EVERY]
Exit status: 0 all well, 1 problems found, 77 no corpus to cut.
"""
import pathlib
import subprocess
import sys
import tempfile

import check_pptx

FOLDERS = ("poi", "pptxlib")
EXTENSIONS = (".pptx", ".pptm", ".ppsx", ".ppsm", ".potx", ".potm")
SKIPPED = 77


def expected_names(deck, slides, every):
    count = -(-slides // every)
    return [f"{deck.stem}-{i:04d}{deck.suffix}" for i in range(1, count + 1)]


def main(split, corpus, every):
    decks = sorted(p for f in FOLDERS for p in (corpus / f).glob("*") if p.suffix.lower() in EXTENSIONS)
    if not decks:
        print(f"no decks under {corpus}: nothing to cut")
        return SKIPPED
    problems, pieces_checked, refused = [], 0, []
    for deck in decks:
        source = check_pptx.inspect(deck)
        with tempfile.TemporaryDirectory(prefix="orvanta-independent-") as out:
            # The limit only keeps a hanging cut from stalling the whole run.
            run = subprocess.run([split, "--every", str(every), "--out", out, str(deck)],
                                 capture_output=True, text=True, timeout=600)
            written = sorted(p.name for p in pathlib.Path(out).iterdir())
            if source.problems:
                if run.returncode != 0:
                    refused.append(deck.name)
            else:
                if run.returncode != 0:
                    problems.append(f"{deck.name}: exit status {run.returncode}\n{run.stderr}")
                wanted = expected_names(deck, len(source.slides), every)
                if written != wanted:
                    problems.append(f"{deck.name}: {len(source.slides)} slides gave {written}, not {wanted}")
            for i, name in enumerate(written):
                piece = check_pptx.inspect(pathlib.Path(out) / name)
                pieces_checked += 1
                problems += [f"{deck.name} -> {name}: {p}" for p in piece.problems]
                if not source.problems and i < len(written) - 1 and len(piece.slides) != every:
                    problems.append(f"{deck.name} -> {name}: {len(piece.slides)} slides, not {every}")
                if not source.problems and i == len(written) - 1:
                    rest = len(source.slides) - every * i
                    if len(piece.slides) != rest:
                        problems.append(f"{deck.name} -> {name}: {len(piece.slides)} slides, not {rest}")
    for p in problems:
        print(p)
    print(f"{len(decks)} decks cut every {every} slides, {len(refused)} damaged ones refused "
          f"({', '.join(refused) or 'none'}); {pieces_checked} pieces checked; {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], pathlib.Path(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) == 4 else 2))
