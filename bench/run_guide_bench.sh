#!/bin/sh
# Builds the guide benchmark, generates a provider-sized XMLTV guide once, reads it for a
# playlist of half its channels with the player's reader (on libxml2's parser and on Qt's, each
# in a process of its own) and with Python's iterparse, and prints the figures, the ratios and
# PASS or MISS against the goals: at least 3x the peer's throughput, peak memory at most half
# the guide's size; and whether both readers kept the same programmes (count and hash).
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

libxml=$("$build/bench/guide_bench" read "$inputs" | grep '^RESULT')
qt=$("$build/bench/guide_bench" read "$inputs" qt | grep '^RESULT')
peer=$(python3 "$here/peers/xmltv_peer.py" "$inputs/guide.xml" "$inputs/channels.txt" | grep '^RESULT')
echo "$libxml" "$qt" "$peer" | awk '{
    # Fields: RESULT name seconds MB kept peak-KiB base-KiB matched hash processor-seconds
    # for each reader, then RESULT name seconds MB kept peak-KiB processor-seconds for the peer.
    mb = $4; matched = $8; peer_s = $23; peer_kept = $25; peer_peak_kib = $26; peer_cpu = $27
    peer_rate = mb / peer_s
    printf "guide: %.1f MB, playlist channels matched: %d; load before the run: %s\n", mb, matched, load
    for (i = 0; i < 2; i++) {
        o = i * 10
        name[i] = $(2 + o); s[i] = $(3 + o); kept[i] = $(5 + o); peak[i] = $(6 + o)
        hash[i] = $(9 + o); cpu[i] = $(10 + o)
        printf "%-18s %8.2f s (processor %6.2f s) %8.1f MB/s %10d programmes  peak %7.1f MB  kept %s\n", name[i], s[i], cpu[i], mb / s[i], kept[i], peak[i] / 1024, hash[i]
    }
    printf "%-18s %8.2f s (processor %6.2f s) %8.1f MB/s %10d programmes  peak %7.1f MB\n", "python iterparse", peer_s, peer_cpu, peer_rate, peer_kept, peer_peak_kib / 1024
    for (i = 0; i < 2; i++) {
        ratio = (mb / s[i]) / peer_rate; by_cpu = peer_cpu / cpu[i]; memory = (peak[i] * 1024 / 1e6) / mb
        printf "%-8s throughput: %.2fx the peer (%.2fx by processor time; goal 3x): %s; peak memory: %.2fx the guide (goal at most 0.5x): %s\n", name[i], ratio, by_cpu, (ratio >= 3 ? "PASS" : "MISS"), memory, (memory <= 0.5 ? "PASS" : "MISS")
    }
    printf "same programmes kept: %s\n", (kept[0] == peer_kept && kept[1] == peer_kept && hash[0] == hash[1] ? "yes" : "NO")
}' load="$(cut -d' ' -f1-3 /proc/loadavg)"
