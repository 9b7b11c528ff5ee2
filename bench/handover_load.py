#!/usr/bin/env python3
"""Twenty users printing ten jobs each at once: quill print against lp, on the private CUPS of
quill-sandbox.

Each of 20 workers (one requesting user each, through CUPS_USER) sends 10 jobs one after another,
all workers at once; a round is timed from its start until the stand-in print server holds all
200 documents. quill print hands every job's ticket over with its two command jobs, waits until
the filter has stored it and submits the job; lp sends the same file with the same options and no
ticket. The rounds alternate, each on an idle queue; the report gives each round's time and the
ratio of the medians.

Run after a build, as root:
    build/apps/sandbox/quill-sandbox python3 bench/handover_load.py [--rounds N] [--users U] [--jobs J]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUILL = os.environ.get("QUILL_CLI", os.path.join(ROOT, "build", "apps", "quill", "quill"))
QUEUE = "LoadBench"
OPTIONS = ["KRFinisher=FS100", "KRStaple=TopLeft", "Duplex=DuplexNoTumble"]


def received():
    """Documents the stand-in server holds (its print command's empty .prn files left out)."""
    return sum(1 for name in os.listdir(os.environ["QUILL_SANDBOX_RECEIVED"])
               if not name.endswith(".prn"))


def wait_for_empty_queue():
    deadline = time.perf_counter() + 600
    while time.perf_counter() < deadline:
        queue = subprocess.run(["lpstat", "-o", QUEUE], capture_output=True, text=True).stdout
        if not queue.strip():
            return
        time.sleep(0.1)
    sys.exit("the queue did not empty")


def command(kind, user, job, document):
    if kind == "quill":
        return [QUILL, "print", "-d", QUEUE, "--note", f"KRAccount={1000 + user * 100 + job}",
                *sum((["-o", o] for o in OPTIONS), []), document]
    return ["lp", "-d", QUEUE, *sum((["-o", o] for o in OPTIONS), []), document]


def round_time(kind, users, jobs, document, home):
    wait_for_empty_queue()
    before = received()
    failures = []

    def worker(user):
        env = dict(os.environ, CUPS_USER=f"bench{user:02d}",
                   HOME=os.path.join(home, str(user)), XDG_CONFIG_HOME=os.path.join(home, str(user), "c"))
        for job in range(jobs):
            run = subprocess.run(command(kind, user, job, document), env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if run.returncode != 0:
                failures.append(run.stderr.strip())

    start = time.perf_counter()
    threads = [threading.Thread(target=worker, args=(u,)) for u in range(users)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    deadline = time.perf_counter() + 600
    while received() < before + users * jobs:
        if time.perf_counter() > deadline:
            sys.exit(f"{kind}: the server holds {received() - before} of {users * jobs} documents")
        time.sleep(0.01)
    elapsed = time.perf_counter() - start
    if failures:
        sys.exit(f"{kind}: {len(failures)} prints failed, first: {failures[0]}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--users", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=10)
    args = parser.parse_args()
    subprocess.run([QUILL, "queue", "add", QUEUE, "--ppd", os.path.join(ROOT, "examples", "QuillSample.ppd"),
                    "--uri", os.environ["QUILL_SANDBOX_PRINT_URI"]], check=True)
    document = os.path.join(ROOT, "examples", "QuillSample.ps")
    times = {"quill": [], "lp": []}
    with tempfile.TemporaryDirectory() as home:
        for _ in range(args.rounds):
            for kind in ("quill", "lp"):
                times[kind].append(round_time(kind, args.users, args.jobs, document, home))
                print(f"{kind:5} {args.users} users x {args.jobs} jobs: {times[kind][-1]:.2f} s", flush=True)
    quill, lp = statistics.median(times["quill"]), statistics.median(times["lp"])
    print(f"median: quill print {quill:.2f} s, lp {lp:.2f} s, ratio {quill / lp:.2f}")


if __name__ == "__main__":
    main()
