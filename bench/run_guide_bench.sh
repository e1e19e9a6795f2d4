#!/bin/sh
# Builds the guide benchmark, generates a provider-sized XMLTV guide once, reads it for a
# playlist of half its channels with the player's reader and with Python's iterparse, and
# prints the figures, the ratios (by elapsed and by processor time, which is what counts on a
# shared machine) and PASS or MISS against the goals: at least 3x the peer's throughput, peak
# memory at most half the guide's size. The hash of what the reader kept shows a change to it
# keeps the same programmes.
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
