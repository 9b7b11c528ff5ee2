#!/usr/bin/env python3
"""Whole `quill` commands that need no spooler, timed as a user pays for them: the process from
start to exit, on the bundled sample PPD and on the large generated vendor PPD (2,000 pop-ups,
400 booleans, 100 ranges, 100 job notes, 30,000 constraint lines). Goals: at most 10 ms on the
sample, under 50 ms on the large PPD. The mistakes' paths are timed too: an unknown key with its
nearest-key suggestion costs what the walk over the controls costs beyond the parse.

hyperfine (-N, no shell) times each command; the script prints the medians.

Usage: bench/local_commands.py [BUILD_DIR] [--runs N]
BUILD_DIR (default build) must hold apps/quill/quill and bench/write_vendor_ppd.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE = os.path.join(ROOT, "examples", "QuillSample.ppd")


def median_ms(command, runs, work):
    export = os.path.join(work, "one.json")
    subprocess.run(["hyperfine", "-N", "-i", "--warmup", "3", "--runs", str(runs), "--export-json",
                    export, "--style", "none", command],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(export) as f:
        return json.load(f)["results"][0]["median"] * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=30)
    options = parser.parse_args()
    quill = os.path.join(options.build, "apps/quill/quill")
    writer = os.path.join(options.build, "bench/write_vendor_ppd")
    for program in (quill, writer):
        if not os.access(program, os.X_OK):
            sys.exit("missing " + program + " (build quill_command and write_vendor_ppd)")

    with tempfile.TemporaryDirectory(prefix="local-commands-") as work:
        subprocess.run([writer, work], check=True)
        large = os.path.join(work, "large.ppd")
        # Every command with a choice each PPD has, and the same with a slip in the key.
        cases = [
            ("header", "header {ppd}", "header {ppd}"),
            ("tree", "tree {ppd}", "tree {ppd}"),
            ("tree --json", "tree --json {ppd}", "tree --json {ppd}"),
            ("check", "check {ppd} Duplex=None", "check {ppd} KRPopup0007=None"),
            ("lint", "lint {ppd}", "lint {ppd}"),
            ("options", "options {ppd}", "options {ppd}"),
            ("ticket", "ticket {ppd}", "ticket {ppd}"),
            ("settings", "settings {ppd}", "settings {ppd}"),
            ("key in another case", "tree {ppd} --set duplex=none",
             "tree {ppd} --set krpopup1999=none"),
            ("unknown key (suggestion)", "tree {ppd} --set duplx=None",
             "tree {ppd} --set KRPopop1999=None"),
        ]
        env_home = os.path.join(work, "home")
        os.makedirs(env_home)
        os.environ["HOME"] = env_home
        os.environ["XDG_CONFIG_HOME"] = os.path.join(env_home, "config")
        print("whole quill commands, medians of %d runs (ms); goals: sample <= 10, large < 50"
              % options.runs)
        print("%-26s %10s %10s" % ("command", "sample", "large"))
        for name, on_sample, on_large in cases:
            sample_ms = median_ms(quill + " " + on_sample.format(ppd=SAMPLE), options.runs, work)
            large_ms = median_ms(quill + " " + on_large.format(ppd=large), options.runs, work)
            print("%-26s %10.1f %10.1f" % (name, sample_ms, large_ms))


if __name__ == "__main__":
    main()
