#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates resources/Machines.plist, the machine list, from scripts/data/mac-models.csv.

A profile is written for every Intel Mac without a T2 chip that has one or two
fans and known speed ranges. Left out, so that the application calls the machine
unsupported: fanless models, models with three or more fans (the application
drives at most two), T2 models (their minimum-speed keys are read-only), and
models whose fan data are unknown.

For two fans with different ranges, "Minspeed" is the larger of the minimums and
"Maxspeed" the smaller of the maximums: the one range that is safe for both fans,
since the application writes the same speeds to each.

"TempKey" names the CPU temperature key where the CPU die sensor "TC0D" does not
exist; profiles without it use "TC0D".

Usage:
  gen-machine-list.py [--csv FILE] [--dumps DIR] [--output FILE | --check FILE]
--dumps checks every chosen temperature key against the key dumps in DIR.
--check exits with status 1 when FILE differs from what would be generated.
"""

import argparse
import csv
import os
import plistlib
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CSV = os.path.join(HERE, "data", "mac-models.csv")
DEFAULT_OUTPUT = os.path.join(HERE, "..", "resources", "Machines.plist")

MODEL_RE = re.compile(r"^([A-Za-z]+?)(\d+),(\d+)$")


def temperature_key(model):
    """The CPU temperature key of a model, or None when it has "TC0D"."""
    m = MODEL_RE.match(model)
    if not m:
        raise ValueError(f"unexpected model identifier {model!r}")
    family, major = m.group(1), int(m.group(2))
    # Since the 2012 generation the SMC no longer lists the die sensor; the CPU's
    # own (PECI) reading is published instead, spelled differently on desktops.
    if family == "MacBookPro" and major >= 9:
        return "TCXC"
    if family == "MacBookAir" and major >= 6:
        return "TCXC"
    if family == "Macmini" and major >= 7:
        return "TCXC"
    if family == "iMac" and (major > 11 or model == "iMac11,2" or model == "iMac11,3"):
        return "TCXc"
    if family == "MacPro" and major >= 6:
        return "TCXc"
    return None


def speeds(cell, count):
    values = [int(v) for v in cell.split("/")]
    if len(values) != count:
        raise ValueError(f"{cell!r} does not give {count} fans")
    return values


def profiles(rows):
    result = []
    for row in rows:
        model = row["model"].strip()
        if row["T2"].strip() != "no":
            continue
        fans_cell = row["fans"].strip()
        if not fans_cell or not row["min_rpm"].strip() or not row["max_rpm"].strip():
            continue
        fans = int(fans_cell)
        if fans not in (1, 2):
            continue
        minimums = speeds(row["min_rpm"].strip(), fans)
        maximums = speeds(row["max_rpm"].strip(), fans)
        low, high = max(minimums), min(maximums)
        if low >= high:
            raise ValueError(f"{model}: no speed range is safe for every fan")
        profile = {"Machine": model, "NumFans": fans, "Minspeed": low, "Maxspeed": high}
        key = temperature_key(model)
        if key:
            profile["TempKey"] = key
        result.append(profile)
    return result


def check_against_dumps(machines, dumps):
    problems = []
    for profile in machines:
        path = os.path.join(dumps, profile["Machine"] + ".txt")
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            keys = {line[1:5] for line in f if line.startswith("[")}
        key = profile.get("TempKey", "TC0D")
        if key not in keys:
            problems.append(f"{profile['Machine']}: {key} is not in {path}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--csv", default=DEFAULT_CSV)
    parser.add_argument("--dumps")
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--output", default=DEFAULT_OUTPUT)
    group.add_argument("--check")
    args = parser.parse_args()

    with open(args.csv, newline="", encoding="utf-8") as f:
        machines = profiles(csv.DictReader(f))
    if args.dumps:
        problems = check_against_dumps(machines, args.dumps)
        if problems:
            print("\n".join(problems), file=sys.stderr)
            return 1
    data = plistlib.dumps(machines, fmt=plistlib.FMT_XML, sort_keys=True)

    if args.check:
        with open(args.check, "rb") as f:
            if f.read() != data:
                print(f"{args.check} is out of date: run {os.path.basename(__file__)}", file=sys.stderr)
                return 1
        return 0
    with open(args.output, "wb") as f:
        f.write(data)
    print(f"{len(machines)} machine profiles written to {os.path.normpath(args.output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
