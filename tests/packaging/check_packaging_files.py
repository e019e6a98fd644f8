#!/usr/bin/env python3
"""Checks of what the package installs beside the programs.

  manual-options SPLIT MANPAGE    the options of `SPLIT --help` and those the
                                  rendered page lists under OPTIONS are the
                                  same, with the same value names
  manual-render MANPAGE...        groff -ww formats each page without a
                                  warning, no paragraph runs into the example
                                  or list item before it, and no comma or stop
                                  stands apart from its word
  manual-exit-status README MANPAGE
                                  the rendered EXIT STATUS has the statuses
                                  README gives, and every bad argument it names
  manual-licence VERSION PAGE... -- PROGRAM...
                                  each PROGRAM's --version gives its name with
                                  VERSION, then the licence line, and each
                                  page's COPYRIGHT has that line
  completion SPLIT COMPLETION     bash completes options as --help lists them,
                                  presentations and folders but no other files
  versions VERSION ROOT           manual pages, AppStream release, Debian
                                  changelog and NEWS all name VERSION

Exits 0 when the check holds, 1 with the differences otherwise.
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

# "-e, --every <N>" and "--json" in Qt's help text.
HELP_OPTION = re.compile(r"^\s+(?:-(\w), )?--([\w-]+)(?: <([\w|]+)>)?\s")
# "-e, --every N" as a rendered OPTIONS tag.
MAN_OPTION = re.compile(r"^(?:-(\w), )?--([\w-]+)(?: ([\w|]+))?$")


def render(page, *registers):
    """The page as man shows it, as plain text, and what groff -ww said."""
    run = subprocess.run(["groff", "-man", "-ww", "-Tutf8", "-P-cbou", *registers, page],
                         capture_output=True, text=True)
    return run.stdout, (run.stderr.strip() or (f"exit status {run.returncode}" if run.returncode else ""))


def render_flat(page):
    """The page rendered for reading off: no hyphenation, long lines, and a
    one-column indent, so that every list item's tag stands on a line of its
    own (at column 1) above its text (at column 2)."""
    text, said = render(page, "-rIN=1n", "-rHY=0", "-rLL=250n")
    if said:
        raise RuntimeError(f"{page}: groff says: {said}")
    return text


def sections(text):
    """Rendered section name -> its lines."""
    found, name = {}, None
    for line in text.splitlines():
        if line and not line[0].isspace():
            name = line.strip()
            found.setdefault(name, [])
        elif name is not None:
            found[name].append(line)
    return found


def list_items(lines):
    """(tag, text) of each item of a rendered list, the text on one line; a
    tag is a line at column 1 with its text below it at column 2, which tells
    it from a plain paragraph (column 1 throughout)."""
    items, current = [], None

    def indent(line):
        return len(line) - len(line.lstrip()) if line.strip() else None

    for number, line in enumerate(lines):
        following = lines[number + 1] if number + 1 < len(lines) else ""
        if indent(line) == 1 and indent(following) == 2:
            current = [line.strip(), ""]
            items.append(current)
        elif indent(line) == 2 and current is not None:
            current[1] = " ".join((current[1] + " " + line.strip()).split())
        elif indent(line) is not None:
            current = None
    return [tuple(item) for item in items]


def help_options(split):
    text = subprocess.run([split, "--help"], check=True, capture_output=True, text=True).stdout
    options = set()
    for line in text.splitlines():
        match = HELP_OPTION.match(line)
        if match:
            options.add(match.groups())
    return options


def manual_options(page):
    options, problems = set(), []
    for tag, _ in list_items(sections(render_flat(page)).get("OPTIONS", [])):
        match = MAN_OPTION.match(tag)
        if match:
            options.add(match.groups())
        else:
            problems.append(f"{page}: OPTIONS lists what is not an option: {tag}")
    return options, problems


def shown(option):
    short, long_name, value = option
    return (f"-{short}, " if short else "") + f"--{long_name}" + (f" <{value}>" if value else "")


def check_manual_options(split, page):
    in_help = help_options(split)
    in_page, problems = manual_options(page)
    if not in_help:
        problems.append("no option found in --help")
    problems += [f"in --help, not in the manual page: {shown(o)}" for o in sorted(in_help - in_page, key=str)]
    problems += [f"in the manual page, not in --help: {shown(o)}" for o in sorted(in_page - in_help, key=str)]
    return problems


def run_ins(text):
    """Lines that begin a paragraph without the blank line before it: body
    text (at the sections' indent) straight after the deeper indent of an
    example or a list item's text."""
    lines = [line for line in text.splitlines() if line.strip()]
    body = min((len(l) - len(l.lstrip()) for l in lines if l[0].isspace()), default=0)
    found, previous = [], None
    for line in text.splitlines():
        if not line.strip():
            previous = None
            continue
        indent = len(line) - len(line.lstrip())
        if previous is not None and indent == body and previous > body:
            found.append(line.strip())
        previous = indent
    return found


def check_manual_render(*pages):
    problems = []
    for page in pages:
        text, said = render(page)
        if said:
            problems.append(f"{page}: groff says: {said}")
        problems += [f"{page}: runs into what is above it: {line}" for line in run_ins(text)]
        # A font macro given its punctuation as a word of its own (".B A , B")
        # sets it apart: "A ,  B".
        problems += [f"{page}: punctuation set apart: {line.strip()}" for line in text.splitlines()
                     if re.search(r"\w \s*[,;:.](\s|$)", line)]
    return problems


def readme_exit_statuses(readme):
    """README's "Exit status" item: the statuses and the bad arguments."""
    text = pathlib.Path(readme).read_text(encoding="utf-8").replace("`", "")
    item = re.search(r"^- Exit status (.*?)(?=^- |^\S)", text, re.M | re.S)
    if not item:
        raise RuntimeError(f"{readme}: no item on the exit status")
    item = " ".join(item.group(1).split())
    statuses = set(re.findall(r"(?:^|; )(\d+) ", item))
    bad = re.search(r"2 for bad arguments \((.*?)\)", item)
    cases = [c.strip().removeprefix("or ") for c in bad.group(1).split(", ")] if bad else []
    return statuses, cases


def check_manual_exit_status(readme, page):
    statuses, cases = readme_exit_statuses(readme)
    items = dict(list_items(sections(render_flat(page)).get("EXIT STATUS", [])))
    problems = []
    if not statuses or not cases:
        problems.append(f"{readme}: the statuses or the bad arguments were not found")
    if set(items) != statuses:
        problems.append(f"statuses: README {sorted(statuses)}, manual page {sorted(items)}")
    for case in cases:
        if case not in items.get("2", ""):
            problems.append(f"bad argument in README, not under status 2 of the manual page: {case}")
    return problems


def check_manual_licence(version, *pages_and_programs):
    split_at = pages_and_programs.index("--")
    pages, programs = pages_and_programs[:split_at], pages_and_programs[split_at + 1:]
    problems, licence = [], None
    for program in programs:
        run = subprocess.run([program, "--version"], capture_output=True, text=True,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        lines = run.stdout.splitlines()
        name = os.path.basename(program)
        if run.returncode != 0 or len(lines) != 2 or lines[0] != f"{name} {version}":
            problems.append(f"{name} --version: status {run.returncode}, printed {run.stdout!r}")
            continue
        if licence is None:
            licence = lines[1]
        if lines[1] != licence or "GPL" not in licence:
            problems.append(f"{name} --version: licence line {lines[1]!r}")
    for page in pages:
        copyright_text = " ".join(" ".join(sections(render_flat(page)).get("COPYRIGHT", [])).split())
        if not licence or licence not in copyright_text:
            problems.append(f"{page}: COPYRIGHT does not have {licence!r}: {copyright_text!r}")
    return problems


def complete(split, completion, folder, words):
    """COMPREPLY for a command line whose last word is being completed."""
    script = f"""
        source /usr/share/bash-completion/bash_completion
        source {completion!r}
        cd {str(folder)!r}
        COMP_WORDS=({' '.join(f"'{w}'" for w in words)})
        COMP_CWORD={len(words) - 1}
        COMP_LINE="${{COMP_WORDS[*]}}"
        COMP_POINT=${{#COMP_LINE}}
        _orvanta_split orvanta-split "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
        printf '%s\\n' "${{COMPREPLY[@]}}"
    """
    env = dict(os.environ, PATH=f"{os.path.dirname(os.path.abspath(split))}:{os.environ.get('PATH', '')}")
    run = subprocess.run(["bash", "-c", script], capture_output=True, text=True, env=env)
    if run.returncode != 0 or run.stderr:
        raise RuntimeError(f"bash failed ({run.returncode}): {run.stderr}")
    return sorted(line for line in run.stdout.splitlines() if line)


def check_completion(split, completion):
    problems = []

    def expect(words, wanted, folder):
        got = complete(split, completion, folder, words)
        if got != sorted(wanted):
            problems.append(f"completing {words}: {got}, expected {sorted(wanted)}")

    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        decks = ["Talk.pptx", "Macro.pptm", "Show.PPSX", "Show2.ppsm", "Plan.potx", "Plan2.potm",
                 "Old.ppt", "Old.pps", "Old.pot", "Libre.odp", "Libre.otp"]
        others = ["notes.txt", "Talk.pdf", "Talk.pptx.bak", "Sheet.xlsx"]
        for name in decks + others:
            (folder / name).write_bytes(b"")
        (folder / "talks").mkdir()
        (folder / "talks" / "Inner.pptx").write_bytes(b"")

        long_options = sorted(f"--{long_name}" for _, long_name, _ in help_options(split))
        expect(["orvanta-split", "--"], long_options, folder)
        expect(["orvanta-split", "--ev"], ["--every"], folder)
        # Folders come without their slash, which readline adds on screen.
        expect(["orvanta-split", ""], decks + ["talks"], folder)
        expect(["orvanta-split", "-e", "2", "Ta"], ["Talk.pptx"], folder)
        expect(["orvanta-split", "talks/"], ["talks/Inner.pptx"], folder)
        # The output folder: folders only; the slide count: nothing to offer.
        expect(["orvanta-split", "--out", ""], ["talks"], folder)
        expect(["orvanta-split", "-o", "t"], ["talks"], folder)
        expect(["orvanta-split", "--out=t"], ["talks"], folder)
        expect(["orvanta-split", "--every", ""], [], folder)
    return problems


def check_versions(version, root):
    root = pathlib.Path(root)
    problems = []
    for page in sorted((root / "packaging" / "man").glob("*.1")):
        th = next((l for l in page.read_text(encoding="utf-8").splitlines() if l.startswith(".TH ")), "")
        if f'"Orvanta {version}"' not in th:
            problems.append(f"{page.name}: .TH names no Orvanta {version}: {th}")
    metainfo = next((root / "packaging").glob("*.metainfo.xml"))
    release = re.search(r'<release version="([^"]+)"', metainfo.read_text(encoding="utf-8"))
    if not release or release.group(1) != version:
        problems.append(f"{metainfo.name}: newest release is {release and release.group(1)}, not {version}")
    changelog = (root / "debian" / "changelog").read_text(encoding="utf-8").splitlines()[0]
    if not re.match(rf"orvanta \({re.escape(version)}\) ", changelog):
        problems.append(f"debian/changelog: newest entry is not {version}: {changelog}")
    news = (root / "NEWS").read_text(encoding="utf-8").splitlines()[0]
    if not news.startswith(f"Orvanta {version} "):
        problems.append(f"NEWS: newest entry is not {version}: {news}")
    return problems


def main(argv):
    checks = {"manual-options": check_manual_options, "manual-render": check_manual_render,
              "manual-exit-status": check_manual_exit_status, "manual-licence": check_manual_licence,
              "completion": check_completion, "versions": check_versions}
    if len(argv) < 2 or argv[1] not in checks:
        print(__doc__)
        return 2
    problems = checks[argv[1]](*argv[2:])
    for problem in problems:
        print(problem)
    print(f"{argv[1]}: {'FAILED' if problems else 'holds'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
