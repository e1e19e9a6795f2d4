#!/bin/sh
# Builds the content benchmark, generates the provider-sized inputs once, runs our loads and
# the peer parsers on the same files and prints one table with the ratios.
#   bench/run_content_bench.sh [BUILD_DIR] [INPUT_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
inputs=${2:-${TMPDIR:-/tmp}/zelto-bench-inputs}

# An optimised build of its own unless one is given.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target content_bench simdjson_count >/dev/null
"$build/bench/content_bench" generate "$inputs" 300000

# The npm peers install from the registry into bench/peers, from the committed lockfile.
if [ ! -d "$here/peers/node_modules/iptv-playlist-parser" ] ||
   [ ! -d "$here/peers/node_modules/@iptv/playlist" ]; then
    (cd "$here/peers" && npm ci --no-audit --no-fund >/dev/null)
fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT
m3u=$inputs/playlist.m3u
vod=$inputs/vod_streams.json
{
    "$build/bench/content_bench" m3u "$m3u"
    "$build/bench/content_bench" xtream "$vod"
    "$build/bench/content_bench" m3u "$m3u" gzip
    "$build/bench/content_bench" xtream "$vod" gzip
    node "$here/peers/m3u_peers.js" iptv-playlist-parser "$m3u"
    node "$here/peers/m3u_peers.js" @iptv/playlist "$m3u"
    python3 "$here/peers/peers.py" m3u "$m3u"
    node "$here/peers/json_parse.js" "$vod"
    python3 "$here/peers/peers.py" json "$vod"
    if [ -x "$build/bench/simdjson_count" ]; then
        "$build/bench/simdjson_count" "$vod"
    fi
} | grep '^RESULT' >"$results"
python3 "$here/peers/report.py" "$results" "$m3u" "$vod"
echo "A stalled provider beside a healthy one:"
"$build/bench/content_bench" stalled "$vod"
