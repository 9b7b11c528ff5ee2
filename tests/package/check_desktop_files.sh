#!/bin/bash
# check_desktop_files.sh SRC_DIR: checks the desktop integration files under SRC_DIR/packaging
# (desktop entry, AppStream metadata, icon) with the validators the desktop uses, and checks that
# they name one another consistently. Prints one line and exits with 1 at the first fault; exits
# with 77 (skipped) when a validator is not installed.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 SRC_DIR" >&2
  exit 2
fi
src=$1
app_id=org.quill.Panel
desktop=$src/packaging/desktop/$app_id.desktop
metainfo=$src/packaging/metainfo/$app_id.metainfo.xml
icon=$src/packaging/icons/$app_id.svg

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed" >&2
    exit 77
  fi
done
if command -v xmllint >/dev/null; then
  xml_tool=xmllint
elif command -v python3 >/dev/null; then
  xml_tool=python3
else
  echo "SKIP: neither xmllint nor python3 is installed to read XML" >&2
  exit 77
fi

for file in "$desktop" "$metainfo" "$icon"; do
  [[ -f $file ]] || fail "$file is missing"
done

# Whether FILE is well-formed XML; prints the parser's complaint otherwise.
xml_wellformed() {
  if [[ $xml_tool == xmllint ]]; then
    xmllint --noout "$1" 2>&1
  else
    python3 -c 'import sys, xml.etree.ElementTree as E
try:
    E.parse(sys.argv[1])
except E.ParseError as error:
    sys.exit(f"{sys.argv[1]}: {error}")' "$1" 2>&1
  fi
}

# The text of every element of FILE that a path selects, one a line, spaces collapsed. XPATH is
# for xmllint, ETPATH the same selection in ElementTree's path syntax, relative to the root
# element; an ETPATH ending in /@NAME gives that attribute of the elements instead.
xml_texts() {
  local file=$1 xpath=$2 etpath=$3
  if [[ $xml_tool == xmllint ]]; then
    local count i
    count=$(xmllint --xpath "count($xpath)" "$file")
    for ((i = 1; i <= count; i++)); do
      printf '%s\n' "$(xmllint --xpath "normalize-space(($xpath)[$i])" "$file")"
    done
  else
    python3 - "$file" "$etpath" <<'PY'
import sys, xml.etree.ElementTree as E
root = E.parse(sys.argv[1]).getroot()
path, _, attribute = sys.argv[2].partition("/@")
for element in root.findall(path):
    text = element.get(attribute, "") if attribute else (element.text or "")
    print(" ".join(text.split()))
PY
  fi
}

# The root element of FILE as {namespace}name.
xml_root() {
  if [[ $xml_tool == xmllint ]]; then
    printf '%s\n' "$(xmllint --xpath 'concat("{", namespace-uri(/*), "}", local-name(/*))' "$1")"
  else
    python3 -c 'import sys, xml.etree.ElementTree as E; print(E.parse(sys.argv[1]).getroot().tag)' "$1"
  fi
}

# The value of KEY in the [Desktop Entry] group of the desktop entry (not in action groups).
desktop_value() {
  awk -v key="$1" '
    /^\[/ { main = ($0 == "[Desktop Entry]"); next }
    main && $0 ~ "^" key "[ \t]*=" { sub(/^[^=]*=[ \t]*/, ""); print; exit }
  ' "$desktop"
}

# The desktop entry: errors, warnings and hints (such as no main category, which leaves the entry
# in a catch-all section of the menu) all fail.
out=$(desktop-file-validate "$desktop" 2>&1) || true
[[ -z $out ]] || fail "desktop-file-validate: $(echo "$out" | sed -n 1p)"

# The AppStream metadata: errors, warnings and infos fail (pedantic notes pass).
out=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1) ||
  fail "appstreamcli refuses the metadata: $(echo "$out" | grep -E '^[EWI]: ' | sed -n 1p)"

# The icon: well-formed XML whose root is an SVG element with a viewBox, referring to nothing
# outside the file (an icon theme loads it without a network or other files; links within the
# file, #id, and embedded data: are fine).
out=$(xml_wellformed "$icon") || fail "the icon is not well-formed XML: $(echo "$out" | sed -n 1p)"
root=$(xml_root "$icon")
[[ $root == "{http://www.w3.org/2000/svg}svg" ]] ||
  fail "the icon's root element is $root, not an SVG element in the SVG namespace"
grep -q 'viewBox=' "$icon" || fail "the icon has no viewBox, so it does not scale"
outside=$(grep -Eio "(href|src)[[:space:]]*=[[:space:]]*(\"[^\"]*\"|'[^']*')|url\([^)]*\)|@import" "$icon" |
  grep -Eiv "^(href|src)[[:space:]]*=[[:space:]]*[\"'](#|data:)|^url\([\"']?#" | sed -n 1p || true)
[[ -z $outside ]] || fail "the icon refers to something outside itself: $outside"

# The names: the desktop entry's Icon is the icon file's name, the metadata's id and launchable are
# the desktop entry's name, and the program the entry starts is one the metadata provides.
icon_name=$(desktop_value Icon)
[[ $icon_name == "$(basename "$icon" .svg)" ]] ||
  fail "the desktop entry's Icon is '$icon_name', but the icon file is $(basename "$icon")"
component_id=$(xml_texts "$metainfo" "/component/id" "id")
[[ $component_id == "$(basename "$desktop" .desktop)" ]] ||
  fail "the metadata's id is '$component_id', but the desktop entry is $(basename "$desktop")"
[[ $(basename "$metainfo") == "$component_id.metainfo.xml" ]] ||
  fail "the metadata file $(basename "$metainfo") is not named after its id '$component_id'"
launchables=$(xml_texts "$metainfo" "/component/launchable[@type='desktop-id']" "launchable[@type='desktop-id']")
[[ $launchables == "$(basename "$desktop")" ]] ||
  fail "the metadata's desktop-id launchable is '${launchables//$'\n'/, }', not $(basename "$desktop")"
exec_program=$(desktop_value Exec | awk '{ print $1 }')
[[ -n $exec_program ]] || fail "the desktop entry has no Exec"
binaries=$(xml_texts "$metainfo" "/component/provides/binary" "provides/binary")
grep -qxF "$exec_program" <<<"$binaries" ||
  fail "the desktop entry starts '$exec_program', which the metadata does not list among its binaries"
try_exec=$(desktop_value TryExec)
[[ -z $try_exec || $try_exec == "$exec_program" ]] ||
  fail "the desktop entry's TryExec '$try_exec' is not the program its Exec starts ('$exec_program')"

# The newest release in the metadata is the project's version, so a new version is announced.
project_version=$(sed -nE 's/^project\([^)]*VERSION ([0-9][0-9.]*).*/\1/p' "$src/CMakeLists.txt" | sed -n 1p)
if [[ -n $project_version ]]; then
  newest=$(xml_texts "$metainfo" "/component/releases/release[1]/@version" "releases/release/@version" | sed -n 1p)
  [[ $newest == "$project_version" ]] ||
    fail "the metadata's newest release is '$newest', but the project's version is $project_version"
fi

echo "desktop entry, metadata and icon of $app_id are valid and agree"
