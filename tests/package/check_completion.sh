#!/bin/bash
# check_completion.sh QUILL_BINARY SRC_DIR [WRITE_VENDOR_PPD]: checks the bash completion of quill
# (SRC_DIR/packaging/bash-completion/quill). A bash without a terminal sources bash-completion and
# the script and calls the function that `complete -p quill` names, with COMP_LINE, COMP_POINT,
# COMP_WORDS and COMP_CWORD set as bash sets them for a typed line (the line split at blanks and
# at the characters of COMP_WORDBREAKS), for a table of lines; each answer is compared as the
# words the user ends up with. The same table runs again without bash-completion, where the script
# must get by alone. Nothing may reach standard error.
#
# The queue names come from the spooler: run it in the private CUPS sandbox,
#   build/apps/sandbox/quill-sandbox bash check_completion.sh QUILL_BINARY SRC_DIR
# which sets CUPS_SERVER and QUILL_SANDBOX_PRINT_URI; the script adds its queues there. Without
# the sandbox the lines that need queues are left out and the script ends with 77 (skipped) after
# the others have passed.
#
# With WRITE_VENDOR_PPD (the benchmarks' program that writes the large generated PPD) it also
# times the completion of an option key on that PPD in a fresh shell, first and again (answered
# from the shell's memory), beside `quill options` alone, and fails when the first takes more
# than a second (its goal is a tenth of that); the fastest of three shells counts.
#
# Prints one line and exits with 1 at the first fault.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 QUILL_BINARY SRC_DIR [WRITE_VENDOR_PPD]" >&2
  exit 2
fi
quill=$(realpath "$1")
src=$(realpath "$2")
writer=${3:+$(realpath "$3")}
script=$src/packaging/bash-completion/quill
bash_completion=/usr/share/bash-completion/bash_completion

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[[ -x $quill ]] || fail "$quill is not an executable program"
[[ -f $script ]] || fail "$script is missing"
if [[ ! -f $bash_completion ]]; then
  echo "SKIP: bash-completion is not installed ($bash_completion)" >&2
  exit 77
fi
"$quill" options --help >/dev/null 2>&1 || fail "$quill has no 'options' command, which the completion asks"

work=$(mktemp -d)
queues_added=()
cleanup() {
  local queue
  for queue in "${queues_added[@]}"; do "$quill" queue remove "$queue" >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The files the file completions see: PPDs (one with an upper-case extension), a document, a folder.
files=$work/files
mkdir -p "$files/sub"
cp "$src/examples/QuillSample.ppd" "$files/sample.ppd"
cp "$src/examples/QuillSample.ppd" "$files/upper.PPD"
cp "$src/examples/QuillSample.ps" "$files/notes.ps"

# The driver: reads typed lines (starting with "quill ", "^" marking the cursor when it is not at
# the end), and for each prints "@@" and then the completed words, one a line. Arguments: the
# quill program, the completion script, and bash-completion's main file or "" to go without it.
cat >"$work/driver.sh" <<'DRIVER'
set -u
quill=$1
script=$2
with=$3
[[ -n $with ]] && source "$with"
source "$script"
registration=$(complete -p quill) || { echo "the script registers no completion for quill" >&2; exit 1; }
function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registration")
[[ -n $function ]] || { echo "the completion of quill is not a function: $registration" >&2; exit 1; }
# A default interactive bash's word breaks.
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
blanks=$' \t\n'
while IFS= read -r line; do
  line="$quill ${line#quill }"
  # "^" marks the cursor when it is not at the end.
  point=${#line}
  if [[ $line == *"^"* ]]; then
    before=${line%%^*}
    line=$before${line#*^}
    point=${#before}
  fi
  # Split as bash does: blanks separate words; a run of the other word-break characters is a
  # word of its own. The word at the cursor is the one that the cursor ends or stands in, else an
  # empty word at the cursor.
  words=()
  starts=()
  word=""
  kind=""
  for ((i = 0; i <= ${#line}; i++)); do
    c=${line:i:1}
    if [[ -z $c || $blanks == *"$c"* ]]; then
      [[ -n $word ]] && { words+=("$word"); starts+=($((i - ${#word}))); }
      word=""
      kind=""
    elif [[ $COMP_WORDBREAKS == *"$c"* ]]; then
      [[ $kind == text && -n $word ]] && { words+=("$word"); starts+=($((i - ${#word}))); word=""; }
      word+=$c
      kind=break
    else
      [[ $kind == break && -n $word ]] && { words+=("$word"); starts+=($((i - ${#word}))); word=""; }
      word+=$c
      kind=text
    fi
  done
  cword=-1
  current=""
  for ((i = 0; i < ${#words[@]}; i++)); do
    if ((starts[i] < point && point <= starts[i] + ${#words[i]})); then
      cword=$i
      current=${words[i]:0:point-starts[i]}
      break
    fi
  done
  if ((cword < 0)); then
    cword=0
    while ((cword < ${#words[@]})) && ((starts[cword] < point)); do cword=$((cword + 1)); done
    words=("${words[@]:0:cword}" "" "${words[@]:cword}")
  fi
  # Bash replaces the text between the last blank or word-break character before the cursor and
  # the cursor; the completed word is what stands before it in the same blank-separated word,
  # followed by the reply.
  token=${line:0:point}
  token=${token##*[[:space:]]}
  kept=""
  for ((i = ${#token} - 1; i >= 0; i--)); do
    if [[ $COMP_WORDBREAKS == *"${token:i:1}"* ]]; then
      kept=${token:0:i+1}
      break
    fi
  done
  COMP_LINE=$line
  COMP_POINT=$point
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$cword
  COMPREPLY=()
  "$function" quill "$current" "${words[cword - 1]}"
  echo "@@"
  for reply in "${COMPREPLY[@]}"; do printf '%s\n' "$kept$reply"; done
done
DRIVER

# Runs the driver over lines $3... with bash-completion ($1 = with) or without ($1 = without),
# in the files' folder; $2 is the name of a file for the answers. Fails when anything reaches
# standard error.
drive() {
  local mode=$1 out=$2
  shift 2
  local with=""
  [[ $mode == with ]] && with=$bash_completion
  (cd "$files" && printf '%s\n' "$@" |
    bash --norc --noprofile "$work/driver.sh" "$quill" "$script" "$with" \
      >"$out" 2>"$work/stderr") || fail "the completion ($mode bash-completion) failed: $(head -n 1 "$work/stderr")"
  [[ ! -s $work/stderr ]] ||
    fail "the completion ($mode bash-completion) wrote to standard error: $(head -n 1 "$work/stderr")"
}

# The cases: "TYPED|HOW|WORDS". HOW is "=" for exactly WORDS (in any order), "~" for at least
# WORDS, "!" for none of WORDS, "0" for nothing at all.
offline_cases=(
  # commands, nested commands and options, from the program's help
  "quill li|=|lint"
  "quill p|=|print properties"
  "quill s|=|server-data settings"
  "quill |~|header tree check lint queue server-data blocks address ticket settings properties print options"
  "quill queue |=|add remove"
  "quill queue r|=|remove"
  "quill --|=|--help --version"
  "quill frob |0|"
  "quill print --as|=|--ask-note"
  "quill print --d|=|--destination --dry-run"
  "quill print --j|=|--json"
  "quill print --note|=|--note --note-fd"
  "quill lint --|=|--help --json"
  "quill queue add NewQueue --|=|--help --ppd --uri --filter"
  "quill address Office --two-way |=|on off"
  "quill address Office --two-way=o|=|--two-way=on --two-way=off"
  # values that are the user's own: nothing to offer
  "quill print -n |0|"
  "quill print -d Office -t |0|"
  "quill address Office --set |0|"
  # files where a command takes one; PPDs where it takes a PPD
  "quill lint |=|sample.ppd upper.PPD sub"
  "quill header s|=|sample.ppd sub"
  "quill queue add NewQueue --ppd |=|sample.ppd upper.PPD sub"
  "quill queue add NewQueue --uri ipp://host:631/ipp/print --filter |=|sample.ppd upper.PPD notes.ps sub"
  "quill ticket sample.ppd --output |=|sample.ppd upper.PPD notes.ps sub"
  "quill ticket sample.ppd -o Dup|=|Duplex="
  "quill ticket sample.ppd --output=n|=|--output=notes.ps"
  "quill properties sample.ppd --data |=|sample.ppd upper.PPD notes.ps sub"
  # option keys and choices of a PPD file
  "quill tree sample.ppd --set Dup|=|Duplex="
  "quill tree sample.ppd --set=Dup|=|--set=Duplex="
  "quill tree sample.ppd --set Duplex=Dup|=|Duplex=DuplexNoTumble Duplex=DuplexTumble"
  "quill tree sample.ppd --set Dup^ --json|=|Duplex="
  "quill tree --set Dup^ sample.ppd|=|Duplex="
  "quill check sample.ppd Duplex=|=|Duplex=None Duplex=DuplexNoTumble Duplex=DuplexTumble"
  "quill check sample.ppd --set KRMirror=|=|KRMirror=True KRMirror=False"
  "quill check sample.ppd --set KRMirror=True KRSt|=|KRStaple="
  "quill settings sample.ppd --set KRStaple=|=|KRStaple=None KRStaple=TopLeft KRStaple=DualLeft"
  "quill options sample.ppd |~|Duplex KRStaple PageSize KRMirror"
  "quill options sample.ppd |!|KRAccount KRSecurePassword *Duplex"
  "quill options sample.ppd Dup|=|Duplex"
  "quill options sample.ppd Duplex |0|"
  "quill options upper.PPD KRP|=|KRPrintSize KRPunch"
  "quill ticket sample.ppd --note KRAcc|=|KRAccount="
  "quill ticket sample.ppd --note KRAccount=|0|"
  "quill ticket sample.ppd --set KRAcc|0|"
  # an unknown file or queue: nothing, quietly
  "quill tree missing.ppd --set Dup|0|"
)

# The same with the spooler stopped: the queue questions answer nothing, and quietly.
spooler_down_cases=(
  "quill print -d |0|"
  "quill print -d Office -o Dup|0|"
  "quill address |0|"
  "quill ticket |=|sample.ppd upper.PPD sub"
  "quill tree sample.ppd --set Dup|=|Duplex="
)

# With the sandbox's queues QuillCompletion and QuillCompare.
spooler_cases=(
  "quill print -d |~|QuillCompletion QuillCompare"
  "quill print -d QuillCom|=|QuillCompletion QuillCompare"
  "quill print -d QuillCompl|=|QuillCompletion"
  "quill print --destination=QuillCompl|=|--destination=QuillCompletion"
  "quill print -d QuillCompletion -o Dup|=|Duplex="
  "quill print -d QuillCompletion -o Duplex=|=|Duplex=None Duplex=DuplexNoTumble Duplex=DuplexTumble"
  "quill print -d QuillCompletion -o Duplex=DuplexT|=|Duplex=DuplexTumble"
  "quill print --destination QuillCompletion -o KRMirror=|=|KRMirror=True KRMirror=False"
  "quill print -dQuillCompletion -o KRMirror=T|=|KRMirror=True"
  "quill print --destination=QuillCompletion -o KRMirror=F|=|KRMirror=False"
  "quill print -o KRStaple=Dual|0|"
  "quill print -o KRStaple=Dual^ -d QuillCompletion|=|KRStaple=DualLeft"
  "quill print -o Dup^ notes.ps --destination=QuillCompletion|=|Duplex="
  "quill print -d QuillCompletion notes.ps -o KRSt|=|KRStaple="
  "quill print notes.ps -o KRSt|0|"
  "quill print -d QuillCompletion -o KRAcc|0|"
  "quill print -d QuillCompletion --note KRSec|=|KRSecurePassword="
  "quill print -d QuillCompletion --note-fd KRAcc|=|KRAccount="
  "quill print -d QuillCompletion --ask-note KRSec|=|KRSecurePassword"
  "quill print -d QuillCompletion --ask-note KRSecurePassword |=|sample.ppd upper.PPD notes.ps sub"
  "quill print -d NoSuchQueue -o Dup|0|"
  "quill ticket QuillCompletion --set KRPu|=|KRPunch="
  "quill ticket QuillCom|=|QuillCompletion QuillCompare"
  "quill ticket s|=|sample.ppd sub"
  "quill settings QuillCompletion --set Dup|=|Duplex="
  "quill options QuillCompletion KRSt|=|KRStaple"
  "quill options QuillCompletion |!|KRAccount"
  "quill blocks QuillCompl|=|QuillCompletion"
  "quill server-data QuillCompl|=|QuillCompletion"
  "quill server-data n|=|notes.ps"
  "quill address QuillCompl|=|QuillCompletion"
  "quill queue remove QuillCompl|=|QuillCompletion"
  "quill queue add QuillCompl|0|"
)

# Runs the cases $3... ($1: with or without bash-completion; $2: a name for the messages).
check_cases() {
  local mode=$1 label=$2
  shift 2
  local -a typed=()
  local case
  for case in "$@"; do typed+=("${case%%|*}"); done
  drive "$mode" "$work/answers" "${typed[@]}"
  local -a answers=()
  local block="" line started=""
  while IFS= read -r line; do
    if [[ $line == "@@" ]]; then
      [[ -n $started ]] && answers+=("$block")
      block=""
      started=1
    else
      block+="$line"$'\n'
    fi
  done <"$work/answers"
  [[ -n $started ]] && answers+=("$block")
  ((${#answers[@]} == $#)) || fail "the driver answered ${#answers[@]} of $# lines ($label, $mode bash-completion)"

  local i=0 how words got expected word where
  for case in "$@"; do
    line=${case%%|*}
    how=${case#*|}
    words=${how#*|}
    how=${how%%|*}
    got=$(printf '%s' "${answers[i]}" | sort -u)
    where="'$line' ($label, $mode bash-completion)"
    case $how in
      =)
        expected=$(tr ' ' '\n' <<<"$words" | sed '/^$/d' | sort -u)
        [[ $got == "$expected" ]] ||
          fail "$where offers [${got//$'\n'/ }], expected [${expected//$'\n'/ }]"
        ;;
      "~")
        for word in $words; do
          grep -qxF -- "$word" <<<"$got" || fail "$where offers [${got//$'\n'/ }], which lacks $word"
        done
        ;;
      !)
        [[ -n $got ]] || fail "$where offers nothing"
        for word in $words; do
          ! grep -qxF -- "$word" <<<"$got" || fail "$where offers $word"
        done
        ;;
      0) [[ -z $got ]] || fail "$where offers [${got//$'\n'/ }], expected nothing" ;;
      *) fail "bad case '$case'" ;;
    esac
    i=$((i + 1))
  done
}

# Without the sandbox's spooler, a spooler that is not there (a domain socket that does not
# exist): the machine's own spooler is never asked.
for mode in with without; do
  CUPS_SERVER=$work/no-spooler.sock check_cases "$mode" "PPD files" "${offline_cases[@]}"
  CUPS_SERVER=$work/no-spooler.sock check_cases "$mode" "spooler down" "${spooler_down_cases[@]}"
done

skipped=""
if [[ -n ${QUILL_SANDBOX_PRINT_URI-} && -n ${CUPS_SERVER-} ]]; then
  for queue in QuillCompletion QuillCompare; do
    out=$("$quill" queue add "$queue" --ppd "$src/examples/QuillSample.ppd" --uri "$QUILL_SANDBOX_PRINT_URI" 2>&1) ||
      fail "cannot add the queue $queue to the sandbox's spooler: $out"
    queues_added+=("$queue")
  done
  for mode in with without; do
    check_cases "$mode" "sandbox queues" "${spooler_cases[@]}"
  done
else
  skipped="the lines that need queues (run in quill-sandbox for them)"
fi

# The time of one key completion on the large generated PPD: the first (which reads the PPD) and
# the next (answered from the shell's memory).
if [[ -n $writer ]]; then
  mkdir -p "$work/large"
  "$writer" "$work/large" || fail "$writer cannot write the generated PPDs"
  key=$("$quill" options "$work/large/large.ppd" | sed -n 1p)
  [[ -n $key ]] || fail "'quill options' lists no keys of the large generated PPD"
  cat >"$work/time.sh" <<'TIME'
source "$1"
source "$2"
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
for round in first again; do
  COMP_WORDS=("$3" tree "$4" --set "${5:0:3}")
  COMP_CWORD=4
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  start=$EPOCHREALTIME
  _quill "$3" "${5:0:3}" --set
  end=$EPOCHREALTIME
  echo "$round $(( (${end//[!0-9]/} - ${start//[!0-9]/}) / 1000 )) ${#COMPREPLY[@]}"
done
start=$EPOCHREALTIME
"$3" options "$4" >/dev/null
end=$EPOCHREALTIME
echo "alone $(( (${end//[!0-9]/} - ${start//[!0-9]/}) / 1000 ))"
TIME
  # The fastest of three fresh shells: the machine may be busy with other work.
  best=""
  for _ in 1 2 3; do
    timing=$(cd "$work" && bash --norc --noprofile "$work/time.sh" "$bash_completion" "$script" "$quill" \
      "$work/large/large.ppd" "$key" 2>"$work/stderr") || fail "the timed completion failed: $(head -n 1 "$work/stderr")"
    read -r _ ms count _ again _ _ alone <<<"${timing//$'\n'/ }"
    ((count > 0)) || fail "the key completion on the large generated PPD offers nothing"
    if [[ -z $best ]] || ((ms < first_ms)); then
      best=1
      first_ms=$ms first_count=$count second_ms=$again alone_ms=$alone
    fi
  done
  echo "key completion on the large generated PPD: ${first_ms} ms, then ${second_ms} ms" \
    "($first_count keys offered; 'quill options' alone took ${alone_ms} ms)"
  ((first_ms < 1000)) || fail "the key completion on the large generated PPD took ${first_ms} ms (goal: under 100 ms)"
fi

if [[ -n $skipped ]]; then
  echo "SKIP: completion checks passed, but not $skipped" >&2
  exit 77
fi
echo "the completion of quill answers every line as expected, with and without bash-completion"
