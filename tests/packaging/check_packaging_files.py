#!/usr/bin/env python3
"""Checks of what the package installs beside the programs.

  manual-options SPLIT MANPAGE    the options of `SPLIT --help` and of the
                                  manual page's OPTIONS section are the same,
                                  with the same value names
  manual-render MANPAGE...        groff formats each page without a warning
  completion SPLIT COMPLETION     bash completes options as --help lists them,
                                  presentations and folders but no other files
  versions VERSION ROOT           manual pages, AppStream release and Debian
                                  changelog all name VERSION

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
# "\fB\-e\fR, \fB\-\-every\fR \fIN\fR" under OPTIONS.
# A minus inside a long name is written "\-" too ("\-\-dry\-run").
MAN_OPTION = re.compile(r"^(?:\\fB\\-(\w)\\fR, )?\\fB\\-\\-((?:\w|\\-)+)\\fR(?: \\fI([\w|]+)\\fR)?\s*$")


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
    lines = pathlib.Path(page).read_text(encoding="utf-8").splitlines()
    section = None
    for number, line in enumerate(lines):
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
        elif section == "OPTIONS" and line.strip() == ".TP":
            tag = lines[number + 1] if number + 1 < len(lines) else ""
            match = MAN_OPTION.match(tag)
            if match:
                short, long_name, value = match.groups()
                options.add((short, long_name.replace("\\-", "-"), value))
            else:
                problems.append(f"{page}:{number + 2}: not an option line: {tag}")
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


def check_manual_render(*pages):
    problems = []
    for page in pages:
        run = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8", page], capture_output=True, text=True)
        if run.returncode != 0 or run.stderr:
            problems.append(f"{page}: groff says: {run.stderr.strip() or run.returncode}")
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
    changelog = (root / "packaging" / "debian" / "changelog").read_text(encoding="utf-8").splitlines()[0]
    if not re.match(rf"orvanta \({re.escape(version)}-\d+\) ", changelog):
        problems.append(f"debian/changelog: newest entry is not {version}-N: {changelog}")
    return problems


def main(argv):
    checks = {"manual-options": check_manual_options, "manual-render": check_manual_render,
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
