#!/usr/bin/env bash
# completion.sh <completion file> <quillbox-cli>: the bash completion offers
# every command of the tool, each command's own options, data files where a
# data file is expected and any file where a plain-text file or output is.
set -uo pipefail
completion=$1
cli=$2
failures=0

# shellcheck disable=SC1090
source "$completion" || { echo "FAIL: cannot load $completion"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir ordner
touch privat.qbx ALT.QBX "mit blank.qbx" notizen.txt ordner/innen.qbx

# complete <words...>: COMPREPLY, sorted, one per line, for the cursor on the
# last word.
complete_words()
{
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quillbox_cli
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

expect()
{
    local name=$1 want=$2
    shift 2
    local got
    got=$(complete_words "$@")
    if [ "$got" != "$want" ]; then
        echo "FAIL: $name"
        echo "  words: $*"
        echo "  want: $(echo "$want" | tr '\n' ' ')"
        echo "  got:  $(echo "$got" | tr '\n' ' ')"
        failures=$((failures + 1))
    else
        echo "PASS: $name"
    fi
}

# Every command the tool's help lists is offered after the tool's name.
commands=$("$cli" --help | sed -n '/^Befehle:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
if [ -z "$commands" ]; then
    echo "FAIL: no commands in the help of $cli"
    failures=$((failures + 1))
fi
offered=$(complete_words quillbox-cli "")
for c in $commands; do
    if ! grep -qx -- "$c" <<<"$offered"; then
        echo "FAIL: command $c is not completed"
        failures=$((failures + 1))
    fi
done

nl=$'\n'
qbx_here="ALT.QBX${nl}mit blank.qbx${nl}ordner${nl}privat.qbx"
expect "command prefix" "passwd" quillbox-cli pa
expect "two commands share a prefix" "edit${nl}export" quillbox-cli e
expect "data file first" "$qbx_here" quillbox-cli ls ""
expect "data file by prefix" "privat.qbx" quillbox-cli show pr
expect "upper-case extension" "ALT.QBX" quillbox-cli info A
expect "into a folder" "ordner/innen.qbx" quillbox-cli rm ordner/
expect "no file for a subject" "" quillbox-cli show privat.qbx ""
expect "options before the file do not count" "$qbx_here" quillbox-cli add --password-stdin ""
expect "import: the plain-text file is any file" \
    "ALT.QBX${nl}mit blank.qbx${nl}notizen.txt${nl}ordner${nl}privat.qbx" quillbox-cli import ""
expect "import: then the data file" "$qbx_here" quillbox-cli import notizen.txt ""
expect "merge: both are data files" "$qbx_here" quillbox-cli merge privat.qbx ""
expect "export -o: any file" "notizen.txt" quillbox-cli export privat.qbx -o n
expect "export --output: any file" "notizen.txt" quillbox-cli export privat.qbx --output n
expect "after -o's file the data file is already given" "" quillbox-cli export -o x.txt privat.qbx ""
expect "export's options" "--output" quillbox-cli export privat.qbx --o
expect "import's options" "--force" quillbox-cli import --f
expect "no --force outside import" "" quillbox-cli add --f
expect "after -- an option-like word is an argument" "" quillbox-cli show -- privat.qbx -
expect "unknown command: nothing" "" quillbox-cli frobnicate ""
expect "options of the tool itself" "--help${nl}--version" quillbox-cli --

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "completion: all passed"
