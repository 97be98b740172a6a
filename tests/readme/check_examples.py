#!/usr/bin/env python3
"""The README's examples are the files under examples/readme, shown verbatim.

A line `<!-- example: PATH -->` in README.md marks the fenced code block that
follows it as the text of PATH (relative to the repository). Every marked
block must equal its file, and every file of examples/readme must be shown.

Usage: check_examples.py SOURCE_DIR
"""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1])
readme = (source / "README.md").read_text(encoding="utf-8")
marked = re.findall(r"^<!-- example: (\S+) -->\n```[^\n]*\n(.*?)^```$", readme, re.M | re.S)
failures = []
shown = set()
for path, block in marked:
    shown.add(path)
    file = source / path
    if not file.is_file():
        failures.append(f"README.md shows {path}, which does not exist")
    elif file.read_text(encoding="utf-8") != block:
        failures.append(f"README.md's block of {path} differs from the file")
for file in sorted((source / "examples" / "readme").iterdir()):
    path = file.relative_to(source).as_posix()
    if path not in shown:
        failures.append(f"{path} is not shown in README.md")
for failure in failures:
    print(failure, file=sys.stderr)
print(f"{len(marked)} examples checked")
sys.exit(1 if failures else 0)
