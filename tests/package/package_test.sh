#!/usr/bin/env bash
# The Debian package on this machine's own CUPS: builds it from the build tree, checks it with
# lintian, installs it with dpkg (twice: a reinstall runs the upgrade path of the maintainer
# scripts), adds a queue with `quill queue add` pointing at a stand-in print server on loopback,
# prints the sample with `quill print` and with `lp`, checks what the server received, removes
# the queue, purges the package and checks that nothing is left behind.
#
#   package_test.sh BUILD_DIR SOURCE_DIR
#
# It leaves the machine as it found it: the system's cupsd is started only when it is not running
# (and then stopped again), and the test's queue, keys and package are removed whatever happens.
# It needs root; it is skipped (exit 77) without root or when a quill package is already installed.
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
queue=quill-package-test
account=47110815

now_ms() { echo $(($(date +%s%N) / 1000000)); }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}

[[ $(id -u) -eq 0 ]] || skip "installing a package needs root"
if dpkg-query -W -f='${Status}' quill 2>/dev/null | grep -q "install ok"; then
  skip "a quill package is installed already; this test would replace it"
fi
for program in cpack dpkg lintian cupsd ippeveprinter lp lpstat; do
  command -v "$program" >/dev/null || fail "$program is missing (scripts/install-deps.sh installs it)"
done

work=$(mktemp -d /tmp/quill-package-XXXXXX)
chmod 0755 "$work"
started_cupsd=""
printer_pid=""
keys_made=""

cleanup() {
  set +e
  mountpoint -q /etc/quill && umount /etc/quill
  lpadmin -x "$queue" 2>/dev/null
  [[ -n $keys_made ]] && rm -f /etc/quill/keys
  dpkg --purge quill >/dev/null 2>&1
  [[ -n $printer_pid ]] && kill "$printer_pid" 2>/dev/null && wait "$printer_pid" 2>/dev/null
  if [[ -n $started_cupsd ]]; then
    kill "$(cat /run/cups/cupsd.pid 2>/dev/null || pgrep -x cupsd)" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- the package --------------------------------------------------------------------------------
start=$(now_ms)
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/out/quill_*.deb)
echo "package: $(basename "$deb") made in $(($(now_ms) - start)) ms"
dpkg-deb -c "$deb" >"$work/listing"
awk '{print $NF}' "$work/listing" | sed 's|^\./|/|' >"$work/contents"

for wanted in /usr/bin/quill /usr/bin/quill-panel /usr/lib/cups/filter/quill-cqf /usr/lib/cups/backend/quill \
  /usr/share/man/man1/quill.1.gz /usr/share/bash-completion/completions/quill \
  /usr/share/applications/org.quill.Panel.desktop /usr/share/doc/quill/copyright \
  /usr/share/quill/examples/QuillSample.ppd; do
  grep -qx "$wanted" "$work/contents" || fail "the package lacks $wanted"
done
if grep -q -e standin -e '/etc/quill/keys' "$work/contents"; then
  fail "the package carries the stand-in module or keys"
fi
grep -q '^-rwxr-xr-x root/root .* ./usr/lib/cups/backend/quill$' "$work/listing" ||
  fail "the backend is not root-owned with mode 0755: $(grep backend/quill "$work/listing")"

start=$(now_ms)
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
echo "lintian ran in $(($(now_ms) - start)) ms:"
sed 's/^/  /' "$work/lintian.log"
if grep -q '^E:' "$work/lintian.log"; then fail "lintian reports errors"; fi

# --- install: an earlier build on a read-only /etc/quill, the upgrade, and a reinstall -------------
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/previous" \
  -D CPACK_DEBIAN_PACKAGE_RELEASE=0 >"$work/cpack.log" 2>&1) || fail "cpack of the earlier build failed"
previous=$(ls "$work"/previous/quill_*.deb)
etc_existed=""
[[ -e /etc/quill ]] && etc_existed=yes
mkdir -p /etc/quill
if mount -t tmpfs -o ro,size=64k tmpfs /etc/quill 2>/dev/null; then
  readonly_etc=yes
  status=0
  dpkg -i "$previous" >"$work/dpkg.log" 2>&1 || status=$?
  umount /etc/quill
  ((status == 0)) || fail "installing with a read-only /etc/quill failed: $(cat "$work/dpkg.log")"
  grep -q "cannot create /etc/quill (read-only?)" "$work/dpkg.log" ||
    fail "a read-only /etc/quill was not named: $(cat "$work/dpkg.log")"
else
  readonly_etc=""
  dpkg -i "$previous" >"$work/dpkg.log" 2>&1 || fail "installing the earlier build failed: $(cat "$work/dpkg.log")"
fi
[[ -n $etc_existed ]] || rmdir /etc/quill 2>/dev/null || true
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "the upgrade failed: $(cat "$work/dpkg.log")"
[[ $(dpkg-query -W -f='${Version}' quill) == *-1 ]] || fail "the upgrade left $(dpkg-query -W -f='${Version}' quill)"
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "a reinstall failed: $(cat "$work/dpkg.log")"
echo "installed the earlier build${readonly_etc:+ (with /etc/quill read-only)}, upgraded, reinstalled"
[[ $(stat -c %U:%a /var/lib/quill/Caches/KRT) == lp:755 ]] ||
  fail "the cache folder is $(stat -c %U:%a /var/lib/quill/Caches/KRT), not lp:755"
[[ -d /etc/quill/profiles ]] || fail "postinst did not make /etc/quill/profiles"
[[ $(command -v quill) == /usr/bin/quill ]] || fail "quill is not on PATH as /usr/bin/quill"
man -w quill >/dev/null 2>&1 || fail "man finds no page for quill"

# --- the system's cupsd and a stand-in print server ---------------------------------------------
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  cupsd || fail "cannot start the system's cupsd"
  started_cupsd=yes
  for _ in $(seq 100); do lpstat -r 2>/dev/null | grep -q "is running" && break; sleep 0.1; done
  lpstat -r | grep -q "is running" || fail "the system's cupsd did not come up"
fi

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -m 0755 "$work/received"
ippeveprinter -r off -n localhost -p "$port" -k -c "$(type -P true)" -d "$work/received" \
  -f application/postscript,application/pdf,application/octet-stream \
  "Quill Package Test" >"$work/ippeveprinter.log" 2>&1 &
printer_pid=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

# The demonstration keys, so that enciphered notes can be made (removed again before the purge).
if [[ ! -e /etc/quill/keys ]]; then
  install -m 0640 -o root -g root "$source/examples/demo-keys" /etc/quill/keys
  keys_made=yes
fi

# --- a queue, two prints ------------------------------------------------------------------------
uri="ipp://localhost:$port/ipp/print?snmp=false&waitjob=false"
quill queue add "$queue" --ppd /usr/share/quill/examples/QuillSample.ppd --uri "$uri" ||
  fail "quill queue add failed"
grep -q '/usr/lib/cups/filter/quill-cqf"' "/etc/cups/ppd/$queue.ppd" ||
  fail "the queue's PPD does not name the installed filter"
sample=/usr/share/quill/examples/QuillSample.ps
quill print -d "$queue" --note "KRAccount=$account" "$sample" || fail "quill print failed"
# lp gives the required account number through the option the queue's PPD offers dialogs.
lp -d "$queue" -o "KRAccount=Custom.$account" "$sample" >/dev/null || fail "lp failed"

received=()
for _ in $(seq 300); do
  mapfile -t received < <(find "$work/received" -type f ! -name '*.prn' | sort)
  ((${#received[@]} >= 2)) && break
  sleep 0.1
done
((${#received[@]} == 2)) ||
  fail "the server received ${#received[@]} documents, not 2; jobs: $(lpstat -W all -o "$queue" 2>&1 | tail -3)
server: $(tail -5 "$work/ippeveprinter.log")
cupsd: $(tail -5 /var/log/cups/error_log 2>/dev/null)"
accounts=$(cat "${received[@]}" | grep -a -c "%%KRAccount: ($account)" || true)
[[ $accounts == 2 ]] || fail "the account number reached the server $accounts times, not once a job"

# --- removing the package while the queue uses it names the queue, and nothing of it is lost ------
dpkg -r quill >"$work/dpkg.log" 2>&1 || fail "dpkg -r failed: $(cat "$work/dpkg.log")"
grep -q "queue $queue still uses the quill filter" "$work/dpkg.log" ||
  fail "removing the package did not name the queue that uses it: $(cat "$work/dpkg.log")"
[[ -d /var/lib/quill/Caches/KRT && -e /etc/cups/ppd/$queue.ppd ]] || fail "a removal (not a purge) lost data"
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "installing again after a removal failed"

# --- remove, purge, nothing left ----------------------------------------------------------------
quill queue remove "$queue" || fail "quill queue remove failed"
[[ ! -e /etc/cups/ppd/$queue.ppd ]] || fail "the queue's PPD is left in /etc/cups/ppd"
if [[ -n $keys_made ]]; then
  rm -f /etc/quill/keys
  keys_made=""
fi
dpkg --purge quill >"$work/dpkg.log" 2>&1 || fail "dpkg --purge failed: $(cat "$work/dpkg.log")"
left=()
while read -r path; do
  [[ $path == */ ]] && continue
  [[ -e $path ]] && left+=("$path")
done <"$work/contents"
for folder in /var/lib/quill /etc/quill /usr/share/quill /usr/share/doc/quill; do
  [[ -e $folder ]] && left+=("$folder")
done
((${#left[@]} == 0)) || fail "left behind after purge: ${left[*]}"
if grep -rls 'quill-cqf' /etc/cups/ppd 2>/dev/null | grep -q .; then
  fail "a PPD in /etc/cups/ppd still names the filter"
fi
echo "package installed, printed through the system's CUPS and purged without a trace"
