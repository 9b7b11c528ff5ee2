#!/bin/bash
# check_man_pages.sh QUILL_BINARY SRC_DIR: checks the manual pages under SRC_DIR/doc/man. Each
# scdoc source must turn into a page named as its file says, which man renders at 80 columns
# without a warning; the pages may refer to one another only by names that exist; and quill(1)
# must follow the program: a section "quill COMMAND" for every command that `QUILL_BINARY --help`
# lists (nested ones too, "quill queue add"), naming each long option and each argument of that
# command's --help, and no long option that the program does not have. Prints one line and exits
# with 1 at the first fault; exits with 77 (skipped) when scdoc or man is not installed.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 QUILL_BINARY SRC_DIR" >&2
  exit 2
fi
quill=$1
src=$2
man_dir=$src/doc/man

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in scdoc man; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed" >&2
    exit 77
  fi
done
[[ -x $quill ]] || fail "$quill is not an executable program"
[[ -f $man_dir/quill.1.scd ]] || fail "$man_dir/quill.1.scd is missing"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The text of a rendered page with hyphenated words joined again and the lines of each paragraph
# joined into one: "SUBSECTION<TAB>text" for each subsection (a heading indented by three
# spaces), "SECTION<TAB>text" for each section's own text. A word the formatter hyphenated ends
# its line with U+2010, which goes; a line that ends with "-" broke after a hyphen of the text,
# which stays, and the next line follows without a space.
flatten() {
  sed 's/.\x08//g' "$1" | awk '
    function flush() { if (heading != "") print heading "\t" text; text = "" }
    /^   [^ ]/ { flush(); heading = $0; sub(/^ +/, "", heading); sub(/ +$/, "", heading); next }
    /^[^ ]/ { flush(); heading = $0; sub(/ +$/, "", heading); next }
    {
      line = $0
      sub(/^ +/, "", line)
      sub(/ +$/, "", line)
      if (line == "") next
      if (sub(/\342\200\220$/, "", text) || text ~ /-$/) text = text line
      else text = (text == "" ? line : text " " line)
    }
    END { flush() }
  '
}

# Whether TEXT holds WORD with no letter, digit, "-" or "_" on either side.
has_word() {
  local text=$1 word=$2
  local quoted
  # shellcheck disable=SC2016 # the characters that ERE gives a meaning, "$" among them
  quoted=$(printf '%s' "$word" | sed 's/[][\.|$(){}?+*^]/\\&/g')
  grep -qE "(^|[^A-Za-z0-9_-])$quoted([^A-Za-z0-9_-]|\$)" <<<"$text"
}

# --- Every page: made by scdoc, named as its file, rendered without a warning. ---
pages=()
for source in "$man_dir"/*.scd; do
  page=$(basename "$source" .scd) # quill.1
  [[ $page =~ ^([a-z0-9-]+)\.([1-8])$ ]] ||
    fail "$(basename "$source") is not named NAME.SECTION.scd with a section from 1 to 8"
  name=${BASH_REMATCH[1]}
  section=${BASH_REMATCH[2]}
  if ! scdoc <"$source" >"$work/$page" 2>"$work/$page.scdoc"; then
    fail "scdoc refuses $(basename "$source"): $(head -n 1 "$work/$page.scdoc")"
  fi
  title=$(sed -nE 's/^\.TH "([^"]*)" "([^"]*)".*/\1(\2)/p' "$work/$page" | head -n 1)
  [[ $title == "$name($section)" ]] ||
    fail "$(basename "$source") makes the page '$title', not $name($section): its first line names it wrongly"
  if ! MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$work/$page" >"$work/$page.txt" 2>"$work/$page.err"; then
    fail "man cannot render $page: $(head -n 1 "$work/$page.err")"
  fi
  [[ ! -s $work/$page.err ]] || fail "man warns about $page: $(head -n 1 "$work/$page.err")"
  grep -q '[[:alnum:]]' "$work/$page.txt" || fail "$page renders empty"
  flatten "$work/$page.txt" >"$work/$page.flat"
  pages+=("$page")
done

# --- The pages of this project that the pages name (quill-cqf(8), ...) exist. ---
for page in "${pages[@]}"; do
  while IFS= read -r reference; do
    [[ $reference =~ ^(.*)\(([1-8])\)$ && -f $work/${BASH_REMATCH[1]}.${BASH_REMATCH[2]} ]] ||
      fail "$page refers to $reference, which is not among the pages in $man_dir"
  done < <(grep -oE '(^|[^A-Za-z0-9_-])quill(-[a-z]+)*\([1-8]\)' "$work/$page.flat" | sed 's/^[^q]*//' | sort -u)
done

# --- quill(1) follows the program. ---
# The command paths ("header", "queue add"), with the options and arguments of each.
help_of() {
  local -a words
  read -ra words <<<"$1"
  "$quill" "${words[@]}" --help 2>&1 || fail "'$quill $1 --help' fails"
}
# The lines of one part ("Subcommands", "Options", "Positionals") of a help text.
help_part() {
  awk -v part="$1:" '
    /^[^ ]/ { inside = ($0 == part); next }
    inside && NF { print $1 }
  ' <<<"$2"
}

declare -a leaves=()
declare -A long_options=() arguments=()
all_options=" --help "
top_options=()
pending=("")
while ((${#pending[@]})); do
  path=${pending[0]}
  pending=("${pending[@]:1}")
  help=$(help_of "$path")
  subcommands=$(help_part Subcommands "$help")
  # Options of the program itself and of command groups ("--version") belong to the page as well.
  group_options=$(help_part Options "$help" | tr ',' '\n' | grep -E '^--' | grep -vx -- '--help' || true)
  for option in $group_options; do
    all_options+="$option "
    [[ -n $subcommands ]] && top_options+=("$option")
  done
  if [[ -n $subcommands ]]; then
    while IFS= read -r sub; do pending+=("${path:+$path }$sub"); done <<<"$subcommands"
    continue
  fi
  [[ -n $path ]] || fail "'$quill --help' lists no commands"
  leaves+=("$path")
  options=$(help_part Options "$help" | tr ',' '\n' | grep -E '^--' | grep -vx -- '--help' || true)
  long_options[$path]=$options
  arguments[$path]=$(help_part Positionals "$help")
  for option in $options; do all_options+="$option "; done
done
((${#leaves[@]} > 1)) || fail "'$quill --help' lists no commands"

flat=$work/quill.1.flat
for path in "${leaves[@]}"; do
  text=$(awk -F '\t' -v heading="quill $path" '$1 == heading { print $2 }' "$flat")
  [[ -n $text ]] || fail "quill(1) has no section 'quill $path' for the command '$path'"
  for option in ${long_options[$path]}; do
    has_word "$text" "$option" || fail "quill(1) does not name the option $option in its section 'quill $path'"
  done
  for argument in ${arguments[$path]}; do
    has_word "$text" "$argument" ||
      fail "quill(1) does not name the argument $argument in its section 'quill $path'"
  done
done

# Nothing documented that the program lacks: every section "quill X" is a command, every long
# option anywhere in the page is one of some command's.
while IFS=$'\t' read -r heading _; do
  [[ $heading == quill\ * ]] || continue
  found=""
  for path in "${leaves[@]}"; do [[ $heading == "quill $path" ]] && found=1; done
  [[ -n $found ]] || fail "quill(1) has a section '$heading', but '$quill --help' has no such command"
done <"$flat"
while IFS= read -r option; do
  [[ $all_options == *" $option "* ]] ||
    fail "quill(1) names the option $option, which no command of '$quill' has"
done < <(grep -oE -- '(^|[^A-Za-z0-9_-])--[a-z][a-z0-9-]*' "$flat" | sed 's/^[^-]*//' | sort -u)

has_word "$(cat "$flat")" "--help" || fail "quill(1) does not say that every command takes --help"
for option in "${top_options[@]}"; do
  has_word "$(cat "$flat")" "$option" || fail "quill(1) does not name the program's option $option"
done

echo "${#pages[@]} manual pages render cleanly; quill(1) covers all ${#leaves[@]} commands of $quill"
