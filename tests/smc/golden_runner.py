#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs one transcript of smc sessions and compares it with what the tool prints.

A transcript file:

    # comment
    model MacBookPro8,1          (optional: the machine smc-emulator serves;
                                  without it no SMC is there at all)
    env VENTARO_SMC=applesmc:/x  (optional: an environment variable for every
                                  command, in place of the emulator's VENTARO_SMC)
    $ smc -k F0Mn -r             (a command; "$nobody smc ..." runs it as an
                                  ordinary user, skipped when that is impossible;
                                  "$root smc ..." runs only as root, else the
                                  transcript ends as skipped once the rest passes)
      F0Mn  [fpe2]  2000 (bytes 1f 40)    (expected standard output, verbatim)
    ? 0                          (expected exit status; ends the command)

Arguments are split like a shell would (quotes keep "FS! " whole); {socket}
in an argument or an env value is the emulator's socket name.
With --update the transcript is rewritten with what the tool printed.
"""
import argparse
import os
import shutil
import shlex
import subprocess
import sys
import tempfile
import time

NOBODY = 65534
SKIP = 77


def parse(path):
    model, env, steps, current = None, {}, [], None
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if current is None:
                if line.startswith("#") or not line.strip():
                    continue
                if line.startswith("model "):
                    model = line.split(" ", 1)[1].strip()
                elif line.startswith("env "):
                    name, value = line[4:].split("=", 1)
                    env[name] = value
                elif line.startswith("$"):
                    user, command = line[1:].split(" ", 1)
                    current = {"user": user, "argv": shlex.split(command), "out": [], "line": line}
                else:
                    raise SystemExit(f"{path}: unexpected line {line!r}")
            elif line.startswith("? "):
                current["status"] = int(line[2:])
                steps.append(current)
                current = None
            else:
                current["out"].append(line)
    if current is not None:
        raise SystemExit(f"{path}: command without '? STATUS' line")
    return model, env, steps


def start_emulator(emulator, model, socket):
    process = subprocess.Popen(
        [emulator, "--model", model, "--socket", socket, "--time-scale", "0.000001", "--seed", "1"],  # time all but stands still,
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise SystemExit("smc-emulator exited: " + process.stderr.read().decode())
        probe = subprocess.run(["cat", "/proc/net/unix"], capture_output=True, text=True).stdout
        if "@" + socket in probe:
            return process
        time.sleep(0.02)
    process.kill()
    raise SystemExit("smc-emulator did not open its socket")


def copy_for_others(program, folder):
    """A copy of `program` in `folder` that any user can run: the build tree may
    lie where only its owner can go (root's home, a private home folder)."""
    os.chmod(folder, 0o755)
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy2(program, copy)
    os.chmod(copy, 0o755)
    return copy


def run_step(smc, step, env, socket):
    preexec = None
    if step["user"] == "nobody":
        if os.geteuid() != 0:
            if os.geteuid() == NOBODY:
                raise SystemExit("cannot tell an ordinary user from root here")
        else:
            preexec = lambda: (os.setgid(NOBODY), os.setuid(NOBODY))
    argv = [arg.replace("{socket}", socket) for arg in step["argv"]]
    result = subprocess.run([argv[0]] + argv[1:], executable=smc, env=env, capture_output=True,
                            preexec_fn=preexec, timeout=60)
    return result.stdout.decode("utf-8", "replace"), result.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--smc", required=True)
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("transcript")
    args = parser.parse_args()

    model, extra_env, steps = parse(args.transcript)
    socket = f"ventaro-golden-{os.getpid()}"
    env = dict(os.environ, VENTARO_SMC=f"emulator:{socket}")
    env.update({name: value.replace("{socket}", socket) for name, value in extra_env.items()})
    emulator = start_emulator(args.emulator, model, socket) if model else None
    failures, skipped, rewritten = 0, 0, []
    shared = tempfile.mkdtemp()
    smc_for_nobody = copy_for_others(args.smc, shared) if os.geteuid() == 0 else args.smc
    try:
        for step in steps:
            if step["user"] == "root" and os.geteuid() != 0:
                skipped += 1
                rewritten.append((step["line"], "\n".join(step["out"]) + ("\n" if step["out"] else ""),
                                  step["status"]))
                continue
            smc = smc_for_nobody if step["user"] == "nobody" else args.smc
            out, status = run_step(smc, step, env, socket)
            expected_out = "\n".join(step["out"]) + ("\n" if step["out"] else "")
            if (out, status) != (expected_out, step["status"]):
                failures += 1
                sys.stderr.write(f"--- {step['line']}\nexpected status {step['status']}, stdout:\n"
                                 f"{expected_out}--- got status {status}, stdout:\n{out}\n")
            rewritten.append((step["line"], out, status))
    finally:
        if emulator:
            emulator.terminate()
            emulator.wait(timeout=10)
        shutil.rmtree(shared, ignore_errors=True)

    if args.update:
        with open(args.transcript, encoding="utf-8") as f:
            header = [l for l in f.read().split("\n") if l.startswith(("#", "model ", "env "))]
        with open(args.transcript, "w", encoding="utf-8") as f:
            f.write("\n".join(header) + "\n")
            for line, out, status in rewritten:
                f.write(f"{line}\n{out}? {status}\n")
        return 0
    if failures:
        return 1
    if skipped:
        print(f"skipped {skipped} command(s) that must run as root (run the tests as root)")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
