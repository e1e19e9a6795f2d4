"""Prints the content benchmark's table from RESULT lines: ours beside the peers, with ratios.

usage: report.py RESULTS PLAYLIST ANSWER
Memory columns: "peak" is the process's highest resident size; "load" is that peak minus the
process's resident size just before it began reading (its runtime and libraries), and "x in"
relates the load's memory to the input's size.
"""
import os
import sys


def read(path):
    rows = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            row = {}
            for field in parts[2:]:
                k, v = field.split('=', 1)
                row[k] = float(v)
            rows[parts[1]] = row
    return rows


def line(name, bytes_, row, extra=''):
    ms = row['ms']
    load = (row['peak_kib'] - row.get('base_kib', 0)) * 1024
    stall = f"{row['stall_ms']:7.2f}" if 'stall_ms' in row else '      -'
    print(f"  {name:26} {int(row['items']):>8} {ms:9.1f} {bytes_ / 1e3 / ms:8.1f} "
          f"{row['peak_kib'] * 1024 / 1e6:8.1f} {load / 1e6:8.1f} {load / bytes_:6.2f} {stall}  {extra}")


def header(title):
    print(title)
    print(f"  {'':26} {'items':>8} {'ms':>9} {'MB/s':>8} {'peak MB':>8} {'load MB':>8} "
          f"{'x in':>6} {'stall':>7}  ours vs this")


def check(ok, text):
    print(f"  [{'met' if ok else 'NOT met'}] {text}")


def main():
    rows = read(sys.argv[1])
    m3u_bytes = os.path.getsize(sys.argv[2])
    vod_bytes = os.path.getsize(sys.argv[3])
    ours_m3u, ours_vod = rows['m3u'], rows['xtream']

    def speedup(ours, peer):
        return ours['ms'] and peer['ms'] / ours['ms']

    header(f"M3U playlist: {m3u_bytes / 1e6:.1f} MB, {int(ours_m3u['items'])} entries "
           "(request over loopback HTTP to items in memory; peers: read file + parse)")
    line('ZELTO M3USource', m3u_bytes, ours_m3u)
    if 'm3u_gzip' in rows:
        line('ZELTO M3USource, gzip', m3u_bytes, rows['m3u_gzip'],
             f"{rows['m3u_gzip']['ms'] / ours_m3u['ms']:.2f}x the plain load's time")
    m3u_peers = ['iptv-playlist-parser', '@iptv/playlist', 'python-regex']
    for name in m3u_peers:
        if name in rows:
            line(name, m3u_bytes, rows[name], f"{speedup(ours_m3u, rows[name]):.1f}x faster")
    cache = {'items': ours_m3u['cache_items'], 'ms': ours_m3u['cache_ms'],
             'peak_kib': 0, 'base_kib': 0, 'stall_ms': ours_m3u['cache_stall_ms']}
    print(f"  {'movies from the cache file':26} {int(cache['items']):>8} {cache['ms']:9.1f} "
          f"{ours_m3u['cache_bytes'] / 1e3 / cache['ms']:8.1f} {'':8} {'':8} {'':6} "
          f"{cache['stall_ms']:7.2f}  {ours_m3u['ms'] / cache['ms']:.1f}x faster than the fetch")
    print()
    header(f"Xtream get_vod_streams: {vod_bytes / 1e6:.1f} MB, {int(ours_vod['items'])} movies")
    line('ZELTO XtreamAccount', vod_bytes, ours_vod)
    if 'xtream_gzip' in rows:
        line('ZELTO XtreamAccount, gzip', vod_bytes, rows['xtream_gzip'],
             f"{rows['xtream_gzip']['ms'] / ours_vod['ms']:.2f}x the plain load's time")
    vod_peers = ['node-JSON.parse', 'python-json.loads', 'simdjson-ondemand']
    for name in vod_peers:
        if name in rows:
            line(name, vod_bytes, rows[name], f"{speedup(ours_vod, rows[name]):.2f}x")
    print(f"  {'movies from the cache file':26} {int(ours_vod['cache_items']):>8} "
          f"{ours_vod['cache_ms']:9.1f} {ours_vod['cache_bytes'] / 1e3 / ours_vod['cache_ms']:8.1f}"
          f" {'':8} {'':8} {'':6} {ours_vod['cache_stall_ms']:7.2f}  "
          f"{ours_vod['ms'] / ours_vod['cache_ms']:.1f}x faster than the fetch")
    print()
    print('Targets')
    best = min((rows[n] for n in m3u_peers if n in rows), key=lambda r: r['ms'], default=None)
    if best:
        check(speedup(ours_m3u, best) >= 10,
              f"M3U throughput >= 10x the best peer: {speedup(ours_m3u, best):.1f}x")
    load = (ours_m3u['peak_kib'] - ours_m3u['base_kib']) * 1024 / m3u_bytes
    check(load <= 1.5, f"M3U load memory <= 1.5x the playlist: {load:.2f}x")
    if 'node-JSON.parse' in rows:
        r = speedup(ours_vod, rows['node-JSON.parse'])
        check(r >= 3, f"Xtream throughput >= 3x Node JSON.parse: {r:.2f}x")
    if 'simdjson-ondemand' in rows:
        r = speedup(ours_vod, rows['simdjson-ondemand'])
        check(r >= 0.8, f"Xtream throughput >= 80% of simdjson On-Demand: {r * 100:.0f}%")
    load = (ours_vod['peak_kib'] - ours_vod['base_kib']) * 1024 / vod_bytes
    check(load <= 1.0, f"Xtream load memory <= the answer's size: {load:.2f}x")
    worst = min(ours_m3u['ms'] / ours_m3u['cache_ms'], ours_vod['ms'] / ours_vod['cache_ms'])
    check(worst >= 5, f"cache reload >= 5x faster than the first fetch: {worst:.1f}x (worse of two)")
    stall = max(ours_m3u['stall_ms'], ours_vod['stall_ms'], ours_m3u['cache_stall_ms'],
                ours_vod['cache_stall_ms'])
    check(stall <= 8, f"UI thread never held over 8 ms: longest {stall:.2f} ms")


if __name__ == '__main__':
    main()
