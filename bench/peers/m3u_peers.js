// Reads a playlist file and parses it with one of the npm peers; prints one RESULT line.
// usage: node m3u_peers.js iptv-playlist-parser|@iptv/playlist FILE
const fs = require('fs');

async function main() {
  const [which, file] = process.argv.slice(2);
  let parse;
  if (which === 'iptv-playlist-parser') {
    const parser = require('iptv-playlist-parser');
    parse = (text) => parser.parse(text).items.length;
  } else {
    const { parseM3U } = await import('@iptv/playlist');
    parse = (text) => parseM3U(text).channels.length;
  }
  const base = Math.round(process.memoryUsage().rss / 1024);
  const start = process.hrtime.bigint();
  const items = parse(fs.readFileSync(file, 'utf8'));
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  console.log(`RESULT ${which} items=${items} ms=${ms.toFixed(1)} peak_kib=${process.resourceUsage().maxRSS} base_kib=${base}`);
}
main();
