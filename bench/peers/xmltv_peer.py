"""Python peer for the guide benchmark: xml.etree.ElementTree.iterparse over the same guide,
keeping the programmes of the playlist's channels from the start of yesterday (local time) to a
week after today, as (channel, start, stop, title, description).

usage: xmltv_peer.py GUIDE CHANNELS; prints one RESULT line.
"""
import calendar
import datetime
import os
import sys
import time
import xml.etree.ElementTree as ET


def seconds(text):
    text = text.strip()
    base = calendar.timegm((int(text[0:4]), int(text[4:6]), int(text[6:8]),
                            int(text[8:10]), int(text[10:12]), int(text[12:14] or 0)))
    zone = text[14:].strip()
    if len(zone) == 5 and zone[0] in '+-':
        offset = int(zone[1:3]) * 3600 + int(zone[3:5]) * 60
        base -= offset if zone[0] == '+' else -offset
    return base


def main():
    guide, channels = sys.argv[1], sys.argv[2]
    with open(channels) as f:
        wanted = {line.strip() for line in f if line.strip()}
    today = datetime.date.today()
    start_of = datetime.datetime(today.year, today.month, today.day) - datetime.timedelta(days=1)
    low = int(time.mktime(start_of.timetuple()))
    high = low + 9 * 86400
    began = time.perf_counter()
    began_cpu = time.process_time()
    kept = []
    for _, elem in ET.iterparse(guide, events=('end',)):
        if elem.tag != 'programme':
            if elem.tag == 'channel':
                elem.clear()
            continue
        channel = elem.get('channel')
        if channel in wanted:
            start = seconds(elem.get('start'))
            stop = seconds(elem.get('stop'))
            if start < stop and stop > low and start < high:
                kept.append((channel, start, stop, elem.findtext('title') or '',
                             elem.findtext('desc') or ''))
        elem.clear()
    took = time.perf_counter() - began
    took_cpu = time.process_time() - began_cpu
    with open('/proc/self/status') as f:
        peak = next(int(line.split()[1]) for line in f if line.startswith('VmHWM:'))
    print('RESULT python-iterparse %.3f %.1f %d %d %.3f' % (took, os.path.getsize(guide) / 1e6,
                                                            len(kept), peak, took_cpu))


main()
