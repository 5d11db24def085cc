#!/usr/bin/env bash
# Writes a manual page from a program's own help texts, so the page never drifts from the program.
# Usage: make-manpage.sh PROGRAM NAME SUMMARY VERSION OUT
# For a program with verbs (its help lists them under "verbs:"), each verb's --help follows as a
# section of its own.
set -euo pipefail
program=$1 name=$2 summary=$3 version=$4 out=$5

# Help text as preformatted troff: backslashes escaped, lines that would read as requests guarded.
as_troff() { sed -e 's/\\/\\e/g' -e 's/^\([.'"'"']\)/\\\&\1/'; }

help=$(QT_QPA_PLATFORM=offscreen "$program" --help 2>&1 | sed "s#$program#$name#g")
upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
{
    printf '.\\" -*- coding: UTF-8 -*-\n'
    printf '.TH %s 1 "" "%s %s" "User Commands"\n' "$upper" "$name" "$version"
    printf '.SH NAME\n%s \\- %s\n' "$name" "$summary"
    printf '.SH DESCRIPTION\n.nf\n'
    printf '%s\n' "$help" | as_troff
    printf '.fi\n'
    verbs=$(printf '%s\n' "$help" | sed -n '/^verbs:/,/^$/p' | awk 'NF>1 && $1 !~ /:$/ {print $1}')
    for verb in $verbs; do
        printf '.SH "%s %s"\n.nf\n' "$upper" "$(printf '%s' "$verb" | tr '[:lower:]' '[:upper:]')"
        QT_QPA_PLATFORM=offscreen "$program" "$verb" --help 2>&1 | sed "s#$program#$name#g" | as_troff
        printf '.fi\n'
    done
    printf '.SH SEE ALSO\nzelvane-cli(1), zelvane-emulator(1)\n'
} >"$out"
