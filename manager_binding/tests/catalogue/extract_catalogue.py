#!/usr/bin/env python3
"""Writes the binding catalogue table from the engine's catalogue document.

Usage: extract_catalogue.py DOCUMENT.md > catalogue.txt

The document lists the families in registration order, one paragraph each:
  *Family* -- ... Functions (N): `Name`(mask), ...
  Constants: `Name` = value, ...
  Null handles: `Name` (type N).
Each output line is tab separated:
  function <Family> <Name> <mask>
  constant <Family> <Name> <value>
  null     <Family> <Name> <type>
Family names are the registry's names, in the same order. The core family
also publishes every handle type code as "EngineType<Name>" (blanks removed),
read from the handle code table, after its own constants.
"""
import re
import sys

FAMILIES = [
    "Core", "Orientation", "AIPath", "SystemAndSteam", "Engine", "Renderer", "Mixer", "Scene", "Group",
    "Camera", "Object", "Material", "Light", "Item", "Motion", "Shape", "Constraint", "Picture", "Texture",
    "Sound", "Geometry", "InputAndFiles", "WindowSystem", "BackgroundLoading", "Metafile", "Raytracer", "Project",
]


def handle_types(text):
    start = text.index("| code | name | code | name |", text.index("Handle type codes"))
    codes = {}
    for line in text[start:].splitlines()[2:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip("|").split("|")]
        for i in range(0, len(cells) - 1, 2):
            if cells[i].isdigit():
                codes[int(cells[i])] = cells[i + 1].replace(" ", "")
    return [("EngineType" + codes[c], c) for c in sorted(codes)]


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    types = handle_types(text)
    start = text.index("Families, in registration order")
    end = text.index("Behaviour of the functions that no other", start)
    lines = text[start:end].splitlines()
    family = -1
    out = []
    for line in lines:
        head = re.match(r"^\*([^*]+)\* — ", line)
        if head:
            family += 1
            fn = re.search(r"Functions \((\d+)\): (.*)$", line)
            rows = re.findall(r"`([^`]+)`\(([^)]*)\)", fn.group(2)) if fn else []
            if fn and len(rows) != int(fn.group(1)):
                sys.exit("%s: %d functions listed, %d read" % (head.group(1), int(fn.group(1)), len(rows)))
            for name, mask in rows:
                out.append("function\t%s\t%s\t%s" % (FAMILIES[family], name, mask))
        elif line.startswith("Constants:"):
            for name, value in re.findall(r"`([^`]+)` = (-?\d+)", line):
                out.append("constant\t%s\t%s\t%s" % (FAMILIES[family], name, value))
            if family == 0:
                for name, value in types:
                    out.append("constant\t%s\t%s\t%d" % (FAMILIES[family], name, value))
        elif line.startswith("Null handles:"):
            for name, value in re.findall(r"`([^`]+)` \(type (\d+)\)", line):
                out.append("null\t%s\t%s\t%s" % (FAMILIES[family], name, value))
    if family + 1 != len(FAMILIES):
        sys.exit("%d families read, %d expected" % (family + 1, len(FAMILIES)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
