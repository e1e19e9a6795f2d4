"""Python peers: json.loads for a panel answer, a plain regular-expression M3U parser.

usage: peers.py json FILE | peers.py m3u FILE; prints one RESULT line.
"""
import json
import re
import resource
import sys
import time

ATTR = re.compile(r'([\w-]+)="([^"]*)"')


def parse_m3u(text):
    items = []
    pending = None
    for line in text.split('\n'):
        line = line.strip()
        if not line:
            continue
        if line.startswith('#EXTINF'):
            attrs = dict(ATTR.findall(line))
            title = line.rsplit(',', 1)[1].strip() if ',' in line else ''
            pending = {'name': title or attrs.get('tvg-name', 'Channel'),
                       'logo': attrs.get('tvg-logo', ''),
                       'group': attrs.get('group-title', 'Other'), 'attrs': attrs}
        elif line.startswith('#'):
            continue
        elif pending is not None:
            pending['url'] = line
            items.append(pending)
            pending = None
    return items


def resident_kib():
    with open('/proc/self/status') as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


def main():
    which, path = sys.argv[1], sys.argv[2]
    base = resident_kib()
    start = time.perf_counter()
    with open(path, encoding='utf-8') as f:
        text = f.read()
    if which == 'json':
        name, items = 'python-json.loads', json.loads(text)
    else:
        name, items = 'python-regex', parse_m3u(text)
    ms = (time.perf_counter() - start) * 1000
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f'RESULT {name} items={len(items)} ms={ms:.1f} peak_kib={peak} base_kib={base}')


if __name__ == '__main__':
    main()
