#!/bin/bash
# Runs the benches whose figures the README's benchmark table keeps for every
# change (bench_charts, bench_polling at 100 and 500 instruments, bench_report,
# bench_transport) a few times each from one or more build folders that have
# them built, and prints every figure as min / median / max of the runs, one
# line per build folder. It builds nothing.
#
#   bench/run-figures.sh [-r RUNS] [-k DIR] [-b BENCH[,BENCH...]] [LABEL=]BUILD [[LABEL=]BUILD ...]
#
#   -r RUNS    runs of each bench per build folder (default 3)
#   -k DIR     keep every run's own output in DIR (default: a temporary folder, removed)
#   -b BENCH   only these of charts, polling, report, transport (default: all four)
#   LABEL      the name a build folder's lines carry (default: the folder's name)
#
# With two or more build folders the runs alternate between them, one run of a
# bench from each in turn, so that the sides of a comparison share the
# machine's load; `uptime`'s load is printed before each bench and at the end.
# bench_polling runs once per process (BENCH_POLLING_RUNS=1): 100 and 500
# instruments at 200 ms, then 500 at 1 s, 10 s each. On a shared machine pin
# it as the benches are pinned, e.g. `taskset -c 2-14 bench/run-figures.sh build`.
#
# A figure is every number of a bench's output line; lines are matched across
# runs by their text with the numbers taken out, and each number is printed as
# min/median/max of the runs (once where every run gave the same).

set -euo pipefail

runs=3
keep=""
only="charts,polling,report,transport"
while getopts "r:k:b:h" opt; do
    case "$opt" in
        r) runs="$OPTARG" ;;
        k) keep="$OPTARG" ;;
        b) only="$OPTARG" ;;
        *) sed -n '2,/^set -e/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then
    echo "usage: $0 [-r RUNS] [-k DIR] [-b BENCH,...] [LABEL=]BUILD [...]" >&2
    exit 2
fi

labels=()
folders=()
for arg in "$@"; do
    if [[ "$arg" == *=* ]]; then
        label="${arg%%=*}"
        folder="${arg#*=}"
    else
        folder="$arg"
        label="$(basename "$(cd "$folder" && pwd)")"
    fi
    folder="$(cd "$folder" && pwd)"
    labels+=("$label")
    folders+=("$folder")
done

# name|program|arguments
benches=()
for b in ${only//,/ }; do
    case "$b" in
        charts) benches+=("bench_charts|bench_charts|") ;;
        polling) benches+=("bench_polling 200 ms|bench_polling|10 200 100 500"
                           "bench_polling 1 s|bench_polling|10 1000 500") ;;
        report) benches+=("bench_report|bench_report|") ;;
        transport) benches+=("bench_transport|bench_transport|") ;;
        *) echo "unknown bench: $b" >&2; exit 2 ;;
    esac
done

for folder in "${folders[@]}"; do
    for entry in "${benches[@]}"; do
        program="$(cut -d'|' -f2 <<<"$entry")"
        if [ ! -x "$folder/bench/$program" ]; then
            echo "$folder/bench/$program is not built" >&2
            exit 1
        fi
    done
done

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    outdir="$(cd "$keep" && pwd)"
else
    outdir="$(mktemp -d)"
    trap 'rm -rf "$outdir"' EXIT
fi

load() { uptime | sed 's/.*load average: //'; }

started=$(date +%s)
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export BENCH_POLLING_RUNS=1
echo "run-figures: $runs runs of each bench from ${#folders[@]} build folder(s), $(nproc) cores, load $(load)"
for i in "${!folders[@]}"; do
    echo "  ${labels[$i]}: ${folders[$i]}"
done

for entry in "${benches[@]}"; do
    IFS='|' read -r name program arguments <<<"$entry"
    key="${name// /_}"
    echo
    echo "== $name (load $(load))"
    for run in $(seq 1 "$runs"); do
        for i in "${!folders[@]}"; do
            out="$outdir/$key.$i.$run.txt"
            # shellcheck disable=SC2086
            if ! (cd "${folders[$i]}/bench" && "./$program" $arguments) >"$out" 2>"$out.err"; then
                echo "  ${labels[$i]} run $run: $program ended with an error (output in $out)" >&2
            fi
        done
    done
    python3 - "$outdir" "$key" "$runs" "${labels[@]}" <<'EOF'
import re
import sys

outdir, key, runs, labels = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
number = re.compile(r'-?\d+(?:\.\d+)?(?:e[+-]?\d+)?')

# Lines that are no figures of their own: bench_polling's summary of its one run.
spread = re.compile(r'(\S+) / (\S+) / (\S+) \(min / median / max of (\d+)\)')
skip = re.compile(r'^(min / median / max of|N=.*share of the asked)|propagateSizeHints|QStandardPaths')


def shown(values, text):
    decimals = len(text.split('.')[1]) if '.' in text and 'e' not in text else 0
    fmt = '%.{}f'.format(decimals)
    ordered = sorted(values)
    figures = [ordered[0], ordered[len(ordered) // 2], ordered[-1]]
    texts = [fmt % v for v in figures]
    return texts[0] if texts[0] == texts[2] else '/'.join(texts)


order = []
table = {}
for side, label in enumerate(labels):
    for run in range(1, runs + 1):
        try:
            lines = open('%s/%s.%d.%d.txt' % (outdir, key, side, run), errors='replace').read().splitlines()
        except OSError:
            continue
        seen = {}
        for line in lines:
            if not line.strip() or skip.search(line):
                continue
            # Of a spread a bench gives itself, its median is the run's figure.
            line = spread.sub(r'\2 (median of \4)', line)
            shape = number.sub('#', ' '.join(line.split()))
            # A shape met twice in one run is a line of its own each time.
            seen[shape] = seen.get(shape, 0) + 1
            slot = (shape, seen[shape])
            if slot not in table:
                table[slot] = {}
                order.append(slot)
            table[slot].setdefault(side, []).append(
                (number.findall(line), ' '.join(line.split())))

width = max(len(label) for label in labels)
for slot in order:
    printed = []
    for side, label in enumerate(labels):
        found = table[slot].get(side)
        if not found:
            continue
        pieces = number.split(found[0][1])
        count = len(found[0][0])
        found = [f for f in found if len(f[0]) == count]
        columns = [[float(f[0][n]) for f in found] for n in range(count)]
        text = pieces[0]
        for n in range(count):
            text += shown(columns[n], found[0][0][n]) + pieces[n + 1]
        suffix = '' if len(found) == runs else '   (%d of %d runs)' % (len(found), runs)
        printed.append((label, text + suffix))
    # A line all build folders gave alike is printed once.
    if len(printed) == len(labels) and len({text for _, text in printed}) == 1:
        print('  ' + ' ' * (width + 1 if len(labels) > 1 else 0) + printed[0][1])
        continue
    for label, text in printed:
        print('  ' + (label.ljust(width) + ' ' if len(labels) > 1 else '') + text)
EOF
done

echo
echo "run-figures: done in $(( $(date +%s) - started )) s, load $(load)"
