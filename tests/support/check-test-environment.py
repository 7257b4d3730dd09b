#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that every test CTest discovered from a GoogleTest executable runs
with the whole environment it was registered with, in that order. Tests added
by hand for the same executable (without the flag discovery adds) may differ.

  check-test-environment.py CTEST BUILD_DIR EXECUTABLE [VAR=value...]

Exits 1, naming the tests, when a test has another environment or when no test
of EXECUTABLE is registered at all.
"""

import json
import subprocess
import sys


def main():
    ctest, build_dir, executable, *expected = sys.argv[1:]
    listing = subprocess.run(
        [ctest, "--test-dir", build_dir, "--show-only=json-v1"],
        check=True, capture_output=True, text=True).stdout
    tests = [t for t in json.loads(listing)["tests"]
             if t.get("command", [None])[0] == executable
             and "--gtest_also_run_disabled_tests" in t["command"]]
    if not tests:
        print(f"no test of {executable} was discovered")
        return 1
    wrong = 0
    for test in tests:
        environment = next((p["value"] for p in test.get("properties", [])
                            if p["name"] == "ENVIRONMENT"), [])
        if environment != expected:
            wrong += 1
            print(f"{test['name']} runs with {environment}")
    if wrong:
        print(f"{wrong} of {len(tests)} tests of {executable} do not run with {expected}")
        return 1
    print(f"all {len(tests)} tests of {executable} run with {expected}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
