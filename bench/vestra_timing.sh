#!/usr/bin/env bash
# Whole-program timing of the built vestra on literal and group patterns
# over 100 KB subjects. Usage: bench/vestra_timing.sh [path/to/vestra] [runs]
set -euo pipefail

binary=${1:-build/vestra}
runs=${2:-20}
[[ -x $binary ]] || { echo "no program at $binary (build it first)" >&2; exit 1; }

size=102400
filler=$(head -c "$size" /dev/zero | tr '\0' 'x')
no_match=$filler
late_literal=${filler:0:size-6}needle
late_groups=${filler:0:size-6}abcabc
alternatives=$(head -c "$((size / 2))" /dev/zero | tr '\0' 'x' | sed 's/xx/xy/g')

milliseconds_per_run() {
    local pattern=$1 subject=$2 start end
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do "$binary" "$pattern" "$subject" >/dev/null; done
    end=$(date +%s%N)
    awk -v ns="$((end - start))" -v runs="$runs" 'BEGIN { printf "%.2f", ns / 1000000 / runs }'
}

# The subject goes in as an argument, exactly as a user would pass it.
time_case() {
    local name=$1 pattern=$2 subject=$3 report
    report=$("$binary" "$pattern" "$subject" | cut -c1-40 | tr '\n' ' ')
    printf '%-36s %10s  %s\n' "$name" "$(milliseconds_per_run "$pattern" "$subject")" "$report"
}

printf '%-36s %10s  %s\n' "case" "ms/run" "report"
time_case "start-up only" 'a' 'a'
time_case "literal, no match" 'needle' "$no_match"
time_case "literal at the end" 'needle' "$late_literal"
time_case "groups at the end" '(a)(b)(c)abc' "$late_groups"
time_case "alternatives at the end" '(?:abc|xyz)(abc)' "$late_groups"
time_case "group of alternatives, every byte" '(x|y)z' "$alternatives"
