#!/bin/sh
# Builds the guide benchmark, generates a provider-sized XMLTV guide once, reads it for a
# playlist of half its channels with the player's reader and with Python's iterparse, and
# prints the figures, the ratios and PASS or MISS against the goals: at least 3x the peer's
# throughput, peak memory at most half the guide's size.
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
    ours_s = $3; mb = $4; ours_kept = $5; ours_peak_kib = $6; matched = $8
    peer_s = $11; peer_kept = $13; peer_peak_kib = $14
    ours_rate = mb / ours_s; peer_rate = mb / peer_s
    ratio = ours_rate / peer_rate; memory = (ours_peak_kib * 1024 / 1e6) / mb
    printf "guide: %.1f MB, playlist channels matched: %d\n", mb, matched
    printf "%-18s %8.2f s %8.1f MB/s %10d programmes  peak %7.1f MB\n", "zelto", ours_s, ours_rate, ours_kept, ours_peak_kib / 1024
    printf "%-18s %8.2f s %8.1f MB/s %10d programmes  peak %7.1f MB\n", "python iterparse", peer_s, peer_rate, peer_kept, peer_peak_kib / 1024
    printf "throughput: %.2fx the peer (goal 3x): %s\n", ratio, (ratio >= 3 ? "PASS" : "MISS")
    printf "peak memory: %.2fx the guide (goal at most 0.5x): %s\n", memory, (memory <= 0.5 ? "PASS" : "MISS")
    printf "same programmes kept: %s\n", (ours_kept == peer_kept ? "yes" : "NO")
}'
