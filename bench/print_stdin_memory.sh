#!/usr/bin/env bash
# Peak memory of `quill print` reading a large PostScript stream from standard input, on the
# private CUPS of quill-sandbox (goal: under 20 MiB for 1 GiB). The job is held (-H hold), so it
# is spooled whole and then cancelled; only the submitting process is measured.
#
# Run after a build, as root:
#     build/apps/sandbox/quill-sandbox bash bench/print_stdin_memory.sh [MIB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quill="${QUILL_CLI:-$root/build/apps/quill/quill}"
mib=${1:-1024}
queue=StdinMemory
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

"$quill" queue add "$queue" --ppd "$root/examples/QuillSample.ppd" --uri "$QUILL_SANDBOX_PRINT_URI" \
  >/dev/null

# A PostScript stream of MIB mebibytes: a header, then comment lines (no page needs rendering).
stream() {
  printf '%%!PS-Adobe-3.0\n'
  # yes ends on SIGPIPE when head has enough: not a failure.
  { yes '% padding line of a large PostScript stream, 64 bytes long....' || true; } |
    head -c $((mib * 1024 * 1024))
  printf '\nshowpage\n'
}

report=$(mktemp)
start=$(date +%s.%N)
{ stream || true; } | /usr/bin/time -v "$quill" print -d "$queue" -H hold --note KRAccount=12345 2>"$report" >/dev/null
end=$(date +%s.%N)
peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
printf 'quill print of a %d MiB stream from standard input: peak %.1f MiB, %.1f s\n' \
  "$mib" "$(echo "$peak_kib / 1024" | bc -l)" "$(echo "$end - $start" | bc -l)"
cancel -a "$queue"
rm -f "$report"
