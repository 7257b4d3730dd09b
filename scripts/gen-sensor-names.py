#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates the table of readable SMC temperature sensor names (app/core/SensorNameTable.inc).

Two sources in the data directory:
  * smc-dumps/<Model>.txt: which temperature keys real machines have. A key
    is a temperature when its name starts with "T" and its type is sp78.
    Dumps of T2 models (mac-models.csv) are left out, as they are from the
    emulator's machine descriptions: the application does not run there.
  * smc-sensor-codes.txt: per model, the service diagnostics' name of each key.

One entry per key that both name: the diagnostics' names are brought to one
spelling (sentence case, one spelling of heat sink and airflow, "DTS"
dropped, PECI and analog/digital readings marked alike), and where models disagree the name
most of them give wins (ties: alphabetical). Each entry's comment says which
models gave the name, in which spellings, and what the others call the key.
Keys the dumps hold but the diagnostics name nowhere are left out: the
application shows their four characters.

Usage: scripts/gen-sensor-names.py [--data DIR] [--out FILE] [--check]
With --check nothing is written: the exit status says whether the file is
what the data give (0), differs (1), or the data are not there (77).
"""

import argparse
import collections
import csv
import os
import re
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DUMP_KEY = re.compile(r"^\[(T...)\] type \[sp78\]")
CODES_MODEL = re.compile(r"^Dumping (\S+) from ")
CODES_KEY = re.compile(r"^Key (.{4}) low +\S+ +high +\S+ +(.*?)\s*$")
# A made-up entry of the diagnostics, not a machine.
NOT_A_MACHINE = {"FauxMac"}

# How a value is measured: the digital thermal sensor is the core's own
# reading, so "DTS" is dropped; PECI (the CPU's digital reading) and an
# analog or digital die reading are told apart, as a trailing "(PECI)",
# "(analog)", "(digital)".
DTS = re.compile(r"\s*-?\s*\bDTS\b")
PECI = re.compile(r"\s*(-\s*)?\(?\bPECI\b\)?")
MEASURED_LAST = re.compile(r"\s+-\s+(Analog|Digital)$")
MEASURED_WITHIN = re.compile(r"\s+-\s+(Analog|Digital)\s+")
# One spelling for the same thing.
SPELLINGS = [
    (re.compile(r"\bHeat ?[Ss]ink\b"), "heat sink"),
    (re.compile(r"\bHeat ?[Pp]ipe\b"), "heat pipe"),
    (re.compile(r"\bAir ?[Ff]low\b"), "airflow"),
    (re.compile(r"\bT-?[Dd]iode\b"), "diode"),
]
# Names that keep their capital inside a sentence.
PROPER = {"Intel", "Radeon", "GeForce", "Thunderbolt", "Airport", "Wi-Fi", "Mezzanine"}


def cased(word, first):
    """A word in sentence case: acronyms (CPU, A), mixed case (PCIe, DC-In),
    numbers and proper names stay as they are."""
    letters = word.lstrip("(")
    keep = (
        letters in PROPER
        or (letters.upper() == letters and any(c.isalpha() for c in letters))
        or any(c.isupper() for c in letters[1:])
        or any(c.isdigit() for c in letters)
    )
    if keep:
        return word
    lead = word[: len(word) - len(letters)]
    return lead + (letters[:1].upper() + letters[1:].lower() if first else letters.lower())


def readable(raw):
    """The diagnostics' name in this table's spelling."""
    text = DTS.sub("", raw.strip()).strip()
    without = PECI.sub("", text).strip()
    if without != text and without:
        text = without + " (PECI)"
    text = MEASURED_LAST.sub(lambda m: f" ({m.group(1).lower()})", text)
    text = MEASURED_WITHIN.sub(lambda m: f" {m.group(1).lower()} ", text)
    for pattern, spelling in SPELLINGS:
        text = pattern.sub(spelling, text)
    words = []
    for i, word in enumerate(text.split()):
        parts = [cased(part, first=(i == 0 and j == 0)) for j, part in enumerate(word.split("/"))]
        words.append("/".join(parts))
    return " ".join(words)


def dumped_keys(data):
    rows = csv.DictReader(open(os.path.join(data, "mac-models.csv"), encoding="utf-8"))
    t2 = {r["model"] for r in rows if r["T2"].strip() == "yes"}
    keys = collections.defaultdict(set)
    dump_dir = os.path.join(data, "smc-dumps")
    for name in sorted(os.listdir(dump_dir)):
        model = name[:-4]
        if not name.endswith(".txt") or model in t2:
            continue
        for line in open(os.path.join(dump_dir, name), encoding="utf-8"):
            m = DUMP_KEY.match(line)
            if m:
                keys[m.group(1)].add(model)
    return keys


def diagnostic_names(data):
    """key -> {model: raw name}"""
    names = collections.defaultdict(dict)
    model = None
    for line in open(os.path.join(data, "smc-sensor-codes.txt"), encoding="utf-8"):
        m = CODES_MODEL.match(line)
        if m:
            model = m.group(1)
            continue
        m = CODES_KEY.match(line)
        if m and model and model not in NOT_A_MACHINE and m.group(2):
            names[m.group(1)].setdefault(model, m.group(2))
    return names


def model_order(model):
    m = re.match(r"^([A-Za-z]+)(\d+),(\d+)$", model)
    return (m.group(1), int(m.group(2)), int(m.group(3))) if m else (model, 0, 0)


def wrap(prefix, items, width=98):
    lines, line = [], prefix
    for item in items:
        if len(line) + 1 + len(item) > width and line.strip() != "//":
            lines.append(line)
            line = "//   " + item
        else:
            line += " " + item
    lines.append(line)
    return lines


def entry(key, by_model, dumped_in):
    votes = collections.defaultdict(list)
    for model, raw in by_model.items():
        votes[readable(raw)].append(model)
    ranked = sorted(votes.items(), key=lambda kv: (-len(kv[1]), kv[0]))
    name, models = ranked[0]
    models.sort(key=model_order)
    spellings = collections.Counter(by_model[m] for m in models)
    spelled = ", ".join(f'"{s}" ({n})' for s, n in sorted(spellings.items(), key=lambda x: (-x[1], x[0])))
    lines = [f"// {key}: smc-sensor-codes.txt, {len(models)} of {len(by_model)} models: {spelled}"]
    lines += wrap("//   in", [m + "," if i + 1 < len(models) else m for i, m in enumerate(models)])
    if len(ranked) > 1:
        others = [f'"{other}" ({len(ms)})' for other, ms in ranked[1:]]
        others = [o + "," if i + 1 < len(others) else o for i, o in enumerate(others)]
        lines += wrap("//   others say", others)
        if len(ranked[1][1]) == len(models):
            lines.append("//   a tie: the first in alphabetical order wins")
    lines.append(f"//   dumps: {len(dumped_in)} models")
    if '"' in name or "\\" in name:
        raise ValueError(f"{key}: unexpected character in {name!r}")
    lines.append(f'{{"{key}", "{name}"}},')
    return lines


def render(data):
    keys = dumped_keys(data)
    names = diagnostic_names(data)
    out = [
        "// SPDX-License-Identifier: GPL-3.0-or-later",
        "// Generated by scripts/gen-sensor-names.py from smc-dumps/*.txt and",
        "// smc-sensor-codes.txt; do not edit. Sorted by key, as the lookup expects.",
        "// clang-format off",
    ]
    for key in sorted(keys):
        if key in names:
            out += entry(key, names[key], keys[key])
    out.append("// clang-format on")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(REPO, "..", "shared", "data"))
    parser.add_argument("--out", default=os.path.join(REPO, "app", "core", "SensorNameTable.inc"))
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    if args.check and not os.path.isdir(args.data):
        print(f"no data directory {args.data}: nothing to compare with", file=sys.stderr)
        sys.exit(77)
    text = render(args.data)
    if args.check:
        current = open(args.out, encoding="utf-8").read() if os.path.exists(args.out) else None
        if current != text:
            print(f"{args.out} differs from what the data give: run scripts/gen-sensor-names.py",
                  file=sys.stderr)
            sys.exit(1)
        sys.exit(0)
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print(f"wrote {text.count(chr(10) + '{')} sensor names to {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
