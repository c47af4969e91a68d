#!/usr/bin/env bash
# manpages.sh <folder of the built pages> <quillbox-cli>: every page renders
# without a warning at 80 columns, and the pages of quillbox-cli name every
# command, option and exit status the tool's own help names.
set -uo pipefail
pages=$1
cli=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

render() { MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$1" 2>"$work/err" | col -bx; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for required in de/quillbox.1 de/quillbox-cli.1; do
    [ -s "$pages/$required" ] || fail "$required was not built"
done

help=$("$cli" --help)
commands=$(sed -n '/^Befehle:/,/^$/p' <<<"$help" | awk 'NR > 1 && NF { print $1 }')
options=$(sed -n '/^Optionen/,/^$/p' <<<"$help" | grep -oE '(^|[ ,])--?[a-z][a-z-]*|^  --( |$)' |
    tr -d ' ,' | sort -u)
statuses=$(grep '^Exit-Status:' <<<"$help" | grep -oE '(: |, )[0-9]+ ' | tr -dc '0-9\n' | sort -u)
[ -n "$commands" ] && [ -n "$options" ] && [ -n "$statuses" ] ||
    fail "could not read commands, options and exit statuses from $cli --help"

for page in "$pages"/*/*.[1-9]; do
    name=${page#"$pages"/}
    text=$(render "$page")
    if [ -s "$work/err" ]; then
        fail "$name: man warns: $(cat "$work/err")"
    fi
    [ "$(wc -l <<<"$text")" -gt 20 ] || fail "$name: renders to almost nothing"
    case $name in
        */quillbox-cli.1)
            for c in $commands; do
                grep -qE "^ {7}$c( |$)" <<<"$text" || fail "$name: command $c has no entry"
            done
            for o in $options --version; do
                grep -qE "^ {7}(.*[ ,])?$o([ ,=]|$)" <<<"$text" ||
                    fail "$name: option $o has no entry"
            done
            section=$(sed -n '/^EXIT/,/^[A-Z]/p' <<<"$text")
            for s in $statuses; do
                grep -qE "^ {7}$s$" <<<"$section" || fail "$name: exit status $s has no entry"
            done
            ;;
        */quillbox.1)
            for f in Quillbox.conf _MUTEX.lock .qbx.lock quillbox.ini XDG_CONFIG_HOME; do
                grep -qF "$f" <<<"$text" || fail "$name: $f is not described"
            done
            ;;
    esac
    echo "checked $name"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "manual pages: all passed"
