#!/usr/bin/env bash
# Whole-process comparison of the built vestra with perl and, when its library
# is installed, a Boost.Regex driver of the same shape, over 100 KB subjects.
#
# Usage: bench/compare_engines.sh [--callgrind] [path/to/vestra] [runs]
#   default: median wall time of `runs` (7) interleaved runs per engine
#   --callgrind: instruction counts of one run per engine under valgrind
#
# Every engine gets the pattern and the subject as two command-line
# arguments, exactly as a user passes them to vestra. Workloads that vestra
# cannot run yet are listed and skipped.
set -euo pipefail

mode='time'
if [[ ${1:-} == --callgrind ]]; then
    mode=callgrind
    shift
fi
binary=${1:-build/vestra}
runs=${2:-7}
[[ -x $binary ]] || { echo "no program at $binary (build it first)" >&2; exit 1; }
if [[ $mode == callgrind ]] && ! command -v valgrind >/dev/null; then
    echo "callgrind mode: skipped (valgrind is not installed)"
    exit 0
fi

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- engines ---------------------------------------------------------------

# Byte semantics (no `use utf8`); prints what vestra prints: the groups up to
# the highest one that took part in the match, an unset one as empty.
# shellcheck disable=SC2016 # perl expands the variables, not the shell
perl_driver='my ($p, $s) = @ARGV; if ($s =~ /$p/) { print "Matched area: ", substr($s, $-[0], $+[0] - $-[0]), "\n"; if ($#- >= 1) { print "$#- captured substring(s):\n"; print "- $_: ", (defined $-[$_] ? substr($s, $-[$_], $+[$_] - $-[$_]) : ""), "\n" for 1 .. $#-; } } else { print "No matches :-(\n"; }'

# The command of each engine, reached through run_engine by name.
# shellcheck disable=SC2034
command_vestra=("$binary")
# shellcheck disable=SC2034
command_perl=(perl -e "$perl_driver" --)
engines=(vestra perl)

boost_header=/usr/include/boost/regex.hpp
boost_source=$bench_dir/peers/boost_regex_driver.cpp
boost_binary=$(dirname "$binary")/boost_regex_driver
boost_note="boost: skipped ($boost_header missing; libboost-regex-dev installs it)"
if [[ -f $boost_header ]]; then
    if [[ ! -x $boost_binary || $boost_source -nt $boost_binary ]]; then
        g++ -std=c++20 -O2 -o "$boost_binary" "$boost_source" -lboost_regex
    fi
    # shellcheck disable=SC2034
    command_boost=("$boost_binary")
    engines+=(boost)
    boost_note=
fi

# ---- workloads -------------------------------------------------------------

size=102400

repeated() {  # text count: the text repeated to exactly count bytes
    local text=$1 count=$2
    while ((${#text} < count)); do text+=$text; done
    printf '%s' "${text:0:count}"
}

x_text=$(repeated x "$size")
# No omicron, epsilon, zeta or eta among them: the workloads put those last.
word_text=$(repeated 'sigma beta kappa theta alpha gamma delta iota lambda mu nu xi pi rho tau upsilon phi chi psi omega ' "$size")

ending() {  # text suffix: the text cut so that the suffix ends it at $size bytes
    local text=$1 suffix=$2
    printf '%s%s' "${text:0:size-${#suffix}}" "$suffix"
}

names=() patterns=() subjects=()
workload() {
    names+=("$1")
    patterns+=("$2")
    subjects+=("$3")
}

workload 'start-up (vestra a b)' 'a' 'b'
workload 'literal at the end' 'needle' "$(ending "$x_text" needle)"
workload 'literal, no match' 'needle' "$x_text"
workload 'caseless literal at the end' '(?i)THETA ZETA!' "$(ending "$word_text" ' ThEtA zEtA!')"
workload '1001-byte literal, no match' "$(repeated a 1000)b" "$(repeated a "$size")"
workload 'caseless 1001-byte literal, no match' "(?i)$(repeated a 1000)b" "$(repeated a "$size")"
workload 'alternation at the end' '(omicron|epsilon|zeta)!' "$(ending "$word_text" ' zeta!')"
workload 'group of alternatives, every byte' '(x|y)z' "$(repeated xy "$size")"
workload 'captures at the end' '(a)(b)(c)abc' "$(ending "$x_text" abcabc)"
workload 'alternatives, capture at the end' '(?:abc|xyz)(abc)' "$(ending "$x_text" abcabc)"
workload 'class' '[xyz][0-9]' "$(ending "$word_text" ' z9')"
workload 'back reference (doubled word)' '\b(\w+) \1\b' "$(ending "$word_text" ' zeta zeta')"
workload 'lazy repeat over the text' 'sigma.*?zeta!' "$(ending "$word_text" ' zeta!')"
workload 'possessive repeat' '\w++!' "$(ending "$word_text" ' zeta!')"
workload 'lookahead' '\w+(?=!)' "$(ending "$word_text" ' zeta!')"
workload 'lookbehind' '(?<=kappa )zeta' "$(ending "$word_text" ' kappa zeta')"
workload 'nested quantifiers' '(?:\w+\s){3}zeta!' "$(ending "$word_text" ' zeta!')"
workload 'word-boundary scan' '\beta\b' "$(ending "$word_text" ' eta')"
# Each word is a run that backs off one byte at a time to find no "@".
workload 'captures around a literal' '(\w+)@(\w+)\.com' "$word_text"
# One iteration of the group for each byte, each a level deeper.
workload 'repeated group of alternatives' '(a|b)*c' "$(repeated ab 40000)c"
# The repeat handlers over the whole subject: each byte goes through one
# test of its class, type or copy; the callgrind mode gives the cost per byte.
# "(?s).*" takes the subject in one move: what it costs per byte is the
# program's own (the subject copied in, the area printed), to be taken from
# the others' figures to leave their handlers' share.
workload 'any-byte repeat' '(?s).*' "$(repeated 0123456789 "$size")"
workload 'class repeat' '[a-z]+' "$(repeated 'sigmabetakappathetaalphagamma' "$size")"
workload 'digit repeat' '\d+' "$(repeated 0123456789 "$size")"
workload 'dot repeat' '.*' "$word_text"
workload 'back-reference repeat' '(abc)\1*' "$(repeated abc "$size")"

# ---- measuring -------------------------------------------------------------

# Runs engine $1 on pattern $2 and subject $3, under the launcher when one is given.
launcher=()
run_engine() {
    local -n command=command_$1
    "${launcher[@]}" "${command[@]}" "$2" "$3"
}

# One sample of engine $1 on pattern $2 and subject $3, appended to $work/samples.
take_time_sample() {
    local start end
    start=${EPOCHREALTIME//[!0-9]/}
    run_engine "$1" "$2" "$3" >/dev/null 2>&1 || true
    end=${EPOCHREALTIME//[!0-9]/}
    echo "$1 $((end - start))" >>"$work/samples"
}

take_callgrind_sample() {
    local launcher=(valgrind --tool=callgrind --callgrind-out-file=/dev/null)
    run_engine "$1" "$2" "$3" >/dev/null 2>"$work/callgrind" || true
    awk -v engine="$1" '/Collected :/ { print engine, $NF }' "$work/callgrind" >>"$work/samples"
}

# Writes each engine's median sample of workload $1, one "engine value" line each.
measure() {
    local pattern=${patterns[$1]} subject=${subjects[$1]} passes=$runs engine
    if [[ $mode == callgrind ]]; then passes=1; fi
    : >"$work/samples"
    for ((pass = 0; pass < passes; pass++)); do
        for engine in "${engines[@]}"; do "take_${mode}_sample" "$engine" "$pattern" "$subject"; done
    done
    sort -k1,1 -k2,2n "$work/samples" | awk '
        { values[$1] = values[$1] " " $2; count[$1]++ }
        END {
            for (engine in values) {
                n = split(values[engine], v, " ")
                middle = int((n + 1) / 2)
                print engine, (n % 2 ? v[middle] : (v[middle] + v[middle + 1]) / 2)
            }
        }'
}

# The reason why vestra cannot run workload $1 yet, empty when it can.
reason_to_skip() {
    "$binary" "${patterns[$1]}" "${subjects[$1]}" >"$work/out_vestra" 2>"$work/err_vestra" || true
    if grep -q 'not supported yet' "$work/err_vestra"; then
        sed -n 's/.*: \(.* not supported yet\).*/\1/p' "$work/err_vestra" | head -n 1
    elif [[ $(cat "$work/out_vestra") == 'Matching error: -5' ]]; then
        echo 'Matching error: -5 (an opcode without a handler)'
    fi
}

# "agree", or the peers whose report differs from vestra's on workload $1.
agreement() {
    local engine differing=
    for engine in "${engines[@]:1}"; do
        run_engine "$engine" "${patterns[$1]}" "${subjects[$1]}" >"$work/out_$engine" 2>/dev/null || true
        cmp -s "$work/out_vestra" "$work/out_$engine" || differing+=" $engine"
    done
    if [[ -z $differing ]]; then echo agree; else echo "differ:$differing"; fi
}

# ---- report ----------------------------------------------------------------

if [[ $mode == time ]]; then
    echo "median whole-process time (ms) of $runs interleaved runs; ratio = vestra / peer"
else
    echo "callgrind instruction counts (millions) of one whole process; ratio = vestra / peer"
fi
if [[ -n $boost_note ]]; then echo "$boost_note"; fi

header=$(printf '%-34s %10s' workload vestra)
for engine in "${engines[@]:1}"; do header+=$(printf ' %10s %8s' "$engine" "v/$engine"); done
if [[ $mode == callgrind ]]; then header+=$(printf ' %10s' 'vestra I/B'); fi
echo "$header  outputs"

figure() {  # the median of engine $1 as printed: milliseconds or millions
    awk -v engine="$1" -v mode="$mode" '
        $1 == engine { printf "%.2f", mode == "time" ? $2 / 1000 : $2 / 1000000 }' "$work/medians"
}

ratio() {
    awk -v peer="$1" '
        $1 == "vestra" { vestra = $2 }
        $1 == peer { other = $2 }
        END { if (other > 0) printf "%.2f", vestra / other; else printf "-" }' "$work/medians"
}

# vestra's instructions per subject byte, less those of the start-up workload.
per_byte() {
    awk -v start_up="$start_up" -v bytes="$1" '
        $1 == "vestra" { if (bytes > 1 && start_up != "") printf "%.1f", ($2 - start_up) / bytes; else printf "-" }' \
        "$work/medians"
}

skipped=() start_up=
for index in "${!names[@]}"; do
    reason=$(reason_to_skip "$index")
    if [[ -n $reason ]]; then
        skipped+=("$(printf '  %-34s %s' "${names[$index]}" "$reason")")
        continue
    fi
    outputs=$(agreement "$index")
    measure "$index" >"$work/medians"
    line=$(printf '%-34s %10s' "${names[$index]}" "$(figure vestra)")
    for engine in "${engines[@]:1}"; do
        line+=$(printf ' %10s %8s' "$(figure "$engine")" "$(ratio "$engine")")
    done
    if [[ $mode == callgrind ]]; then
        line+=$(printf ' %10s' "$(per_byte "${#subjects[$index]}")")
        if [[ -z $start_up ]]; then start_up=$(awk '$1 == "vestra" { print $2 }' "$work/medians"); fi
    fi
    echo "$line  $outputs"
done

if ((${#skipped[@]})); then
    echo "skipped, vestra cannot run them yet:"
    printf '%s\n' "${skipped[@]}"
fi
