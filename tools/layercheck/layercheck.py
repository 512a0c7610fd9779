#!/usr/bin/env python3
"""Checks that libraries link only downwards.

Reads the area list (QX_AREAS) of the top-level CMakeLists.txt and, for every area, the qx_library
calls with their DEPS and PRIVATE_DEPS. A library may depend on libraries of its own area or of an area
listed above it. The one allowed exception is the knot between the model and the engine's synth area,
named in ALLOWED_UPWARD. Exits 1 and lists every upward link otherwise.

usage: layercheck.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

ALLOWED_UPWARD = {("qx_model", "qx_engine_synth")}


def areas(top: Path):
    text = (top / "CMakeLists.txt").read_text()
    m = re.search(r"set\(QX_AREAS\s+(.*?)\)", text, re.S)
    if not m:
        sys.exit("layercheck: no QX_AREAS list in CMakeLists.txt")
    return [a for a in m.group(1).split() if not a.startswith("#")]


def libraries(cmake_file: Path):
    text = re.sub(r"#[^\n]*", "", cmake_file.read_text())
    for m in re.finditer(r"qx_library\(\s*(\w+)(.*?)\)\s*$", text, re.S | re.M):
        name, body = m.group(1), m.group(2)
        deps = []
        for part in re.finditer(r"\b(?:PRIVATE_DEPS|DEPS)\b(.*?)(?=\b(?:SOURCES|DEPS|PRIVATE_DEPS)\b|$)", body, re.S):
            deps += [d for d in part.group(1).split() if d.startswith("qx_")]
        yield name, deps


def main():
    top = Path(sys.argv[1])
    order = {}
    libs = {}
    for index, area in enumerate(areas(top)):
        for name, deps in libraries(top / "src" / area / "CMakeLists.txt"):
            order[name] = index
            libs[name] = (area, deps)
    bad = []
    for name, (area, deps) in libs.items():
        for dep in deps:
            if dep not in order:
                continue  # an object library or target defined outside qx_library
            if order[dep] > order[name] and (name, dep) not in ALLOWED_UPWARD:
                bad.append(f"{name} ({area}) links {dep} ({libs[dep][0]}), which is listed below it")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
