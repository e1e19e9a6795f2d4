// Reads a panel's list answer from a file and decodes it with JSON.parse; one RESULT line.
const fs = require('fs');
const base = Math.round(process.memoryUsage().rss / 1024);
const start = process.hrtime.bigint();
const items = JSON.parse(fs.readFileSync(process.argv[2], 'utf8')).length;
const ms = Number(process.hrtime.bigint() - start) / 1e6;
console.log(`RESULT node-JSON.parse items=${items} ms=${ms.toFixed(1)} peak_kib=${process.resourceUsage().maxRSS} base_kib=${base}`);
