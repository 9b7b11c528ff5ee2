#!/usr/bin/env python3
"""quill jobs with a short and a long job history, on the private CUPS of quill-sandbox.

`quill jobs` lists the user's held jobs that wait for job notes. The spooler keeps every finished
job in its history (the sandbox's cupsd keeps it all, PreserveJobHistory Yes, no limit); the list
asks only for the jobs that have not ended, so its time must not grow with that history. The
script adds a queue with the sample PPD, prints two jobs without the account number the queue
requires (the filter holds them: the list has work to do, fetching and reading the queue's PPD),
then times `quill jobs` with 10 finished jobs in the history and again after 990 more (jobs held
with lp -H hold and cancelled: they never reach the print server). It reports the medians and
their ratio (goal: at most 1.5), the ratio of the fastest runs (steadier on a busy machine, since
the two phases cannot alternate: the history only grows), and the CPU time of the quill process.

Run after a build, as root:
    build/apps/sandbox/quill-sandbox python3 bench/quill_jobs.py [--runs N] [--quill PATH]
"""
import argparse
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUILL = os.path.join(ROOT, "build", "apps", "quill", "quill")
QUEUE = "JobsBench"
GOAL = 1.5


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def lp(document, *options):
    """Submits `document` with lp; the job id."""
    out = subprocess.run(["lp", "-d", QUEUE, *options, document], check=True,
                         capture_output=True, text=True).stdout
    found = re.search(r"request id is \S+-(\d+)", out)
    if not found:
        sys.exit("lp printed no job id: " + out)
    return int(found.group(1))


def finished_jobs(document, count):
    """Adds `count` finished jobs to the queue's history: held as they come, then cancelled."""
    ids = [lp(document, "-H", "hold") for _ in range(count)]
    for start in range(0, len(ids), 100):
        subprocess.run(["cancel", *[str(i) for i in ids[start:start + 100]]], check=True)
    return ids


FINISHED_TEST = """{
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs completed
  ATTR keyword requested-attributes job-id
}
"""


def history_size(test_file):
    """The finished jobs of the queue, as the spooler counts them (lpstat shows at most 500)."""
    uri = f"ipp://{os.environ['CUPS_SERVER']}/printers/{QUEUE}"
    out = subprocess.run(["ipptool", "-tv", uri, test_file], capture_output=True, text=True).stdout
    return out.count("job-id (integer)")


def time_list(quill, runs):
    """Medians (ms) of the wall time and of the quill process's CPU time of `quill jobs`."""
    walls, cpus = [], []
    for _ in range(runs):
        cpu_before = children_cpu()
        start = time.perf_counter()
        listed = subprocess.run([quill, "jobs", "-d", QUEUE], capture_output=True, text=True)
        walls.append(time.perf_counter() - start)
        cpus.append(children_cpu() - cpu_before)
        if listed.returncode != 0 or listed.stdout.count("needs KRAccount") != 2:
            sys.exit("quill jobs did not list the two held jobs: " + listed.stdout + listed.stderr)
    return statistics.median(walls) * 1000, statistics.median(cpus) * 1000, min(walls) * 1000


def wait_held(quill, deadline_s=60):
    deadline = time.perf_counter() + deadline_s
    while time.perf_counter() < deadline:
        out = subprocess.run([quill, "jobs", "-d", QUEUE], capture_output=True, text=True).stdout
        if out.count("needs KRAccount") == 2:
            return
        time.sleep(0.1)
    sys.exit("the two jobs without the account number were not held")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--quill", default=os.environ.get("QUILL_CLI", QUILL))
    parser.add_argument("--long", type=int, default=1000, help="finished jobs of the long history")
    args = parser.parse_args()
    os.environ["XDG_CONFIG_HOME"] = tempfile.mkdtemp()
    subprocess.run([args.quill, "queue", "add", QUEUE, "--ppd",
                    os.path.join(ROOT, "examples", "QuillSample.ppd"),
                    "--uri", os.environ["QUILL_SANDBOX_PRINT_URI"]], check=True,
                   stdout=subprocess.DEVNULL)
    with tempfile.NamedTemporaryFile("w", suffix=".ps", delete=False) as doc:
        doc.write("%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\nshowpage\n%%EOF\n")
    with tempfile.NamedTemporaryFile("w", suffix=".test", delete=False) as test:
        test.write(FINISHED_TEST)
    held = [lp(doc.name, "-o", "KRStaple=TopLeft") for _ in range(2)]
    wait_held(args.quill)

    finished_jobs(doc.name, 10)
    short_history = history_size(test.name)
    time_list(args.quill, 3)  # warm-up
    short_ms, short_cpu, short_min = time_list(args.quill, args.runs)

    started = time.perf_counter()
    finished_jobs(doc.name, args.long - 10)
    made_s = time.perf_counter() - started
    long_history = history_size(test.name)
    time_list(args.quill, 3)
    long_ms, long_cpu, long_min = time_list(args.quill, args.runs)

    subprocess.run(["cancel", *[str(i) for i in held]], check=True)
    os.unlink(doc.name)
    os.unlink(test.name)
    ratio = long_ms / short_ms
    print(f"quill jobs, 2 held jobs, {short_history} finished jobs in the history: median "
          f"{short_ms:.1f} ms (min {short_min:.1f}; {args.runs} runs), CPU of quill {short_cpu:.1f} ms")
    print(f"quill jobs, 2 held jobs, {long_history} finished jobs in the history: median "
          f"{long_ms:.1f} ms (min {long_min:.1f}), CPU of quill {long_cpu:.1f} ms")
    print(f"ratio of the medians {ratio:.2f} (goal at most {GOAL}: "
          f"{'met' if ratio <= GOAL else 'NOT met'}), of the minimums {long_min / short_min:.2f}; "
          f"the {args.long - 10} more finished jobs took {made_s:.0f} s to make; "
          f"load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
