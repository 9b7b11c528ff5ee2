#!/usr/bin/env python3
"""Printing from another application's dialog, timed whole, on the private CUPS of quill-sandbox.

1. The GTK 3 dialog (tests/dialogs/gtk3_dialog_print.py under Xvfb) prints the same page twice in
   alternation: with an account number, a PIN, a watermark and stapling, and with the account
   number alone (the least a job on the sample queue needs; without it the job is held). Each run
   is timed from the moment Print is pressed until the stand-in print server holds the document.
2. The same two jobs from lp, timed from the command's start.
3. The filter alone, run as cupsd runs it on the sample document with those options: once on the
   queue's PPD (which carries the options for standard dialogs, so the filter builds the ticket)
   and once on the vendor PPD without them (the job passes unchanged). The difference of their CPU
   times is what building the ticket costs.

Run after a build, as root:
    build/apps/sandbox/quill-sandbox python3 bench/dialog_print.py [--runs N]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from print_vs_lp import IDLE_TEST, received, wait_until_idle  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUILL = os.path.join(ROOT, "build", "apps", "quill", "quill")
FILTER = os.path.join(ROOT, "build", "filter", "quill-cqf")
GTK_DIALOG = os.path.join(ROOT, "tests", "dialogs", "gtk3_dialog_print.py")
QUEUE = "DialogBench"
PIN = "86420975"

GTK_FULL = ["--type", "Account Number=12345", "--type", "Secure Print Password=" + PIN,
            "--choose", "Watermark=CONFIDENTIAL", "--choose", "Staple=Top Left"]
GTK_ACCOUNT = ["--type", "Account Number=12345"]
LP_FULL = ["-o", "KRAccount=Custom.12345", "-o", "KRSecurePassword=Custom." + PIN,
           "-o", "QuillWatermark=W1", "-o", "KRStaple=TopLeft"]
LP_ACCOUNT = ["-o", "KRAccount=Custom.12345"]


def wait_for_document(before, start, what):
    deadline = start + 60
    while received() <= before:
        if time.monotonic() > deadline:
            subprocess.run(["lpstat", "-W", "all", "-o", "-l"])
            sys.exit("the print server received nothing within 60 s: " + what)
        time.sleep(0.002)
    return time.monotonic() - start


def gtk_run(args, test_file, pressed_file):
    wait_until_idle(test_file)
    before = received()
    env = dict(os.environ, QUILL_DIALOG_PRESSED_FILE=pressed_file)
    subprocess.run(["xvfb-run", "-a", "/usr/bin/python3", GTK_DIALOG, "--printer", QUEUE] + args,
                   check=True, env=env)
    with open(pressed_file) as f:
        pressed = float(f.read())
    return wait_for_document(before, pressed, "GTK dialog " + " ".join(args))


def lp_run(args, test_file, document):
    wait_until_idle(test_file)
    before = received()
    start = time.monotonic()
    subprocess.run(["lp", "-d", QUEUE] + args + [document], check=True, stdout=subprocess.DEVNULL)
    return wait_for_document(before, start, "lp " + " ".join(args))


def filter_cpu(ppd, options, document, runs):
    """Median CPU seconds of one filter run on `document` (its output thrown away)."""
    env = dict(os.environ, PPD=ppd, PRINTER=QUEUE, CONTENT_TYPE="application/vnd.cups-postscript",
               FINAL_CONTENT_TYPE="application/postscript",
               DEVICE_URI="quill:" + os.environ["QUILL_SANDBOX_PRINT_URI"])
    times = []
    with open(os.devnull, "wb") as sink:
        for run in range(runs):
            usage = resource.getrusage(resource.RUSAGE_CHILDREN)
            before = usage.ru_utime + usage.ru_stime
            with open(document, "rb") as source:
                subprocess.run([FILTER, str(100000 + run), "bench", "bench", "1", options],
                               stdin=source, stdout=sink, stderr=subprocess.DEVNULL, env=env,
                               check=True)
            usage = resource.getrusage(resource.RUSAGE_CHILDREN)
            times.append(usage.ru_utime + usage.ru_stime - before)
    return statistics.median(times), statistics.mean(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--filter-runs", type=int, default=300)
    args = parser.parse_args()
    os.environ["XDG_CONFIG_HOME"] = tempfile.mkdtemp()
    root = os.environ["QUILL_ROOT"]
    os.makedirs(os.path.join(root, "etc", "quill"), exist_ok=True)
    shutil.copy(os.path.join(ROOT, "examples", "demo-keys"), os.path.join(root, "etc", "quill", "keys"))
    sample = os.path.join(ROOT, "examples", "QuillSample.ppd")
    subprocess.run([QUILL, "queue", "add", QUEUE, "--ppd", sample,
                    "--uri", os.environ["QUILL_SANDBOX_PRINT_URI"]], check=True,
                   stdout=subprocess.DEVNULL)
    document = os.path.join(ROOT, "examples", "QuillSample.ps")
    with tempfile.NamedTemporaryFile("w", suffix=".test", delete=False) as test:
        test.write(IDLE_TEST)
    pressed = tempfile.mktemp()

    # warm-up: the first run stores the queue's files and caches; GTK's first start builds caches
    gtk_run(GTK_ACCOUNT, test.name, pressed)
    lp_run(LP_ACCOUNT, test.name, document)
    gtk_full, gtk_account, lp_full, lp_account = [], [], [], []
    for _ in range(args.runs):
        gtk_full.append(gtk_run(GTK_FULL, test.name, pressed))
        gtk_account.append(gtk_run(GTK_ACCOUNT, test.name, pressed))
        lp_full.append(lp_run(LP_FULL, test.name, document))
        lp_account.append(lp_run(LP_ACCOUNT, test.name, document))
    os.unlink(test.name)

    def report(label, full, account):
        f = statistics.median(full) * 1000
        a = statistics.median(account) * 1000
        print(f"{label}: notes, PIN, watermark and stapling {f:.1f} ms (min {min(full) * 1000:.1f}); "
              f"account number alone {a:.1f} ms (min {min(account) * 1000:.1f}); ratio {f / a:.2f} "
              f"({args.runs} runs each, medians)")

    report("GTK 3 dialog, Print pressed until the server has the job", gtk_full, gtk_account)
    report("lp, command start until the server has the job", lp_full, lp_account)

    # The filter alone: the queue's PPD (dialog options, ticket built) against the vendor PPD.
    kept = os.path.join(os.environ.get("CUPS_SERVERROOT", "/etc/cups"), "ppd", QUEUE + ".ppd")
    lp_options = " ".join(o for o in LP_FULL if o != "-o")
    built, built_mean = filter_cpu(kept, lp_options, document, args.filter_runs)
    plain, plain_mean = filter_cpu(sample, lp_options, document, args.filter_runs)
    print(f"filter CPU per job ({args.filter_runs} runs, median/mean): ticket built "
          f"{built * 1000:.2f}/{built_mean * 1000:.2f} ms, passed unchanged "
          f"{plain * 1000:.2f}/{plain_mean * 1000:.2f} ms: building the ticket costs "
          f"{(built - plain) * 1000:.2f} ms (mean {(built_mean - plain_mean) * 1000:.2f} ms)")
    print(f"load average at the end: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
