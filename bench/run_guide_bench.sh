#!/bin/sh
# Builds the guide benchmark, generates a provider-sized XMLTV guide once, reads it for a
# playlist of half its channels with the player's reader and with Python's iterparse, and
# prints the figures, the ratios (by elapsed and by processor time, which is what counts on a
# shared machine) and PASS or MISS against the goals: at least 3x the peer's throughput, peak
# memory at most half the guide's size, the UI thread never held over 8 ms while the player
# reads the guide (plain and gzip-compressed, a first read and a refresh of a cached guide).
# The hash of what the reader kept shows a change to it keeps the same programmes.
#   bench/run_guide_bench.sh [BUILD_DIR] [INPUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
inputs=${2:-${TMPDIR:-/tmp}/zelto-guide-bench}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target guide_bench >/dev/null
# The guide's programmes start yesterday, so a guide from another day is made again.
if [ ! -f "$inputs/guide.xml" ] || [ -n "$(find "$inputs/guide.xml" -mtime +0)" ]; then
    "$build/bench/guide_bench" generate "$inputs"
fi
if [ ! -f "$inputs/guide.xml.gz" ] || [ "$inputs/guide.xml" -nt "$inputs/guide.xml.gz" ]; then
    gzip -c "$inputs/guide.xml" >"$inputs/guide.xml.gz"
fi

ours=$("$build/bench/guide_bench" read "$inputs" | grep '^RESULT')
peer=$(python3 "$here/peers/xmltv_peer.py" "$inputs/guide.xml" "$inputs/channels.txt" | grep '^RESULT')
echo "$ours" "$peer" | awk '{
    # RESULT zelto seconds MB kept peak-KiB base-KiB matched hash processor-seconds, then
    # RESULT python-iterparse seconds MB kept peak-KiB processor-seconds.
    ours_s = $3; mb = $4; ours_kept = $5; ours_peak_kib = $6; matched = $8; hash = $9
    ours_cpu = $10
    peer_s = $13; peer_kept = $15; peer_peak_kib = $16; peer_cpu = $17
    ours_rate = mb / ours_s; peer_rate = mb / peer_s
    ratio = ours_rate / peer_rate; by_cpu = peer_cpu / ours_cpu
    memory = (ours_peak_kib * 1024 / 1e6) / mb
    printf "guide: %.1f MB, playlist channels matched: %d; load before the run: %s\n", mb, matched, load
    printf "%-18s %8.2f s (processor %6.2f s) %8.1f MB/s %10d programmes  peak %7.1f MB  kept %s\n", "zelto", ours_s, ours_cpu, ours_rate, ours_kept, ours_peak_kib / 1024, hash
    printf "%-18s %8.2f s (processor %6.2f s) %8.1f MB/s %10d programmes  peak %7.1f MB\n", "python iterparse", peer_s, peer_cpu, peer_rate, peer_kept, peer_peak_kib / 1024
    printf "throughput: %.2fx the peer, %.2fx by processor time (goal 3x): %s\n", ratio, by_cpu, (ratio >= 3 && by_cpu >= 3 ? "PASS" : "MISS")
    printf "peak memory: %.2fx the guide (goal at most 0.5x): %s\n", memory, (memory <= 0.5 ? "PASS" : "MISS")
    printf "same programmes kept: %s\n", (ours_kept == peer_kept ? "yes" : "NO")
}' load="$(cut -d' ' -f1-3 /proc/loadavg)"

# The same guide gzip-compressed: throughput of the XML it holds, and the same programmes.
gz_load=$(cut -d' ' -f1-3 /proc/loadavg)
gz=$("$build/bench/guide_bench" read "$inputs" --gzip | grep '^RESULT')
echo "$gz" "$ours" | awk '{
    printf "%-18s %8.2f s (processor %6.2f s) %8.1f MB/s %10d programmes  peak %7.1f MB  kept %s (%s)  load %s\n", "zelto gzip", $3, $10, $4 / $3, $5, $6 / 1024, $9, ($9 == $19 ? "same" : "DIFFERENT"), load
}' load="$gz_load"

# The UI thread while the player reads the guide from a loopback server, medians of 3 rounds:
# "held" is each gap between the 1 ms timer's ticks less the time the thread waited for a core
# (the goal), "gap" the whole gap, which on a loaded machine is mostly that wait.
echo "UI thread, medians of 3    load             held  >4 >8 >16     gap  >4 >8 >16  hand-over  next row  answerable  closing"
for form in plain gzip; do
    flag=; [ "$form" = gzip ] && flag=--gzip
    ui_load=$(cut -d' ' -f1-3 /proc/loadavg)
    "$build/bench/guide_bench" ui "$inputs" $flag >"$inputs/ui-$form.log" || true
    grep '^RESULT ui' "$inputs/ui-$form.log" | awk '{
        # RESULT ui form phase held over4 over8 over16 gap over4 over8 over16 hand-over-ms
        # next-row-ms seconds closing-ms ok
        printf "  %-5s %-8s  %-15s %5.1f ms %3d %2d %3d %6.1f ms %3d %2d %3d %7.1f ms %6.2f ms %8.2f s %5.1f ms %s\n", $3, $4, load, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, ($17 == "ok" ? "" : "FAILED")
    }' load="$ui_load"
    grep '^UI thread held' "$inputs/ui-$form.log" || echo "UI thread held: no figure ($form), see $inputs/ui-$form.log"
done
