#!/usr/bin/env bash
# Writes a manual page from a program's own help texts, so the page never drifts from the program.
# Usage: make-manpage.sh PROGRAM NAME SUMMARY VERSION OUT
# For a program with verbs (its help lists them under a line starting "команды", up to an empty
# line), each verb's --help follows as a section of its own, and so do the verbs of a verb.
set -euo pipefail
program=$1 name=$2 summary=$3 version=$4 out=$5

# Help text as preformatted troff: backslashes escaped, lines that would read as requests guarded.
as_troff() { sed -e 's/\\/\\e/g' -e 's/^\([.'"'"']\)/\\\&\1/'; }

# The first word of each line of a help text's verb list.
verbs_of() {
    printf '%s\n' "$1" | sed -n '/^команды/,/^$/p' | awk 'NR>1 && NF>1 {print $1}'
}

help=$(QT_QPA_PLATFORM=offscreen "$program" --help 2>&1 | sed "s#$program#$name#g")
upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
{
    printf '.\\" -*- coding: UTF-8 -*-\n'
    printf '.TH %s 1 "" "%s %s" "User Commands"\n' "$upper" "$name" "$version"
    printf '.SH NAME\n%s \\- %s\n' "$name" "$summary"
    printf '.SH DESCRIPTION\n.nf\n'
    printf '%s\n' "$help" | as_troff
    printf '.fi\n'
    for verb in $(verbs_of "$help"); do
        verb_help=$(QT_QPA_PLATFORM=offscreen "$program" "$verb" --help 2>&1 | sed "s#$program#$name#g")
        printf '.SH "%s %s"\n.nf\n' "$upper" "$(printf '%s' "$verb" | tr '[:lower:]' '[:upper:]')"
        printf '%s\n' "$verb_help" | as_troff
        printf '.fi\n'
        for sub in $(verbs_of "$verb_help"); do
            printf '.SS "%s %s"\n.nf\n' "$verb" "$sub"
            QT_QPA_PLATFORM=offscreen "$program" "$verb" "$sub" --help 2>&1 |
                sed "s#$program#$name#g" | as_troff
            printf '.fi\n'
        done
    done
    printf '.SH SEE ALSO\nzelvane-cli(1), zelvane-emulator(1)\n'
} >"$out"
