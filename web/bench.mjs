// Runs a page of the web build in headless chromium until its program exits, printing what it
// prints: the browser's side of scripts/web-bench.sh.
//   node web/bench.mjs SITE PAGE PLAYWRIGHT
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {createRequire} from 'node:module';

const [site, address, modules] = process.argv.slice(2);
const {chromium} = createRequire(path.resolve(modules) + '/')('playwright-core');
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((request, response) => {
  const file = path.join(site, decodeURIComponent(new URL(request.url, 'http://here').pathname));
  fs.readFile(file, (error, data) => {
    response.writeHead(error ? 404 : 200,
                       {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(error ? undefined : data);
  });
});
await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
const browser = await chromium.launch({
  executablePath: process.env.KELO_CHROMIUM || '/usr/bin/chromium',
  args: ['--use-gl=angle', '--use-angle=gl-egl', '--ignore-gpu-blocklist', '--no-sandbox'],
});
const page = await browser.newPage();
page.on('console', (message) => {
  if (message.type() === 'log') process.stdout.write(message.text() + '\n');
});
await page.goto(`http://127.0.0.1:${server.address().port}/${address}`);
await page.waitForFunction(() => window.keloDone !== undefined, null, {timeout: 600000});
const done = await page.evaluate(() => window.keloDone);
await browser.close();
server.close();
if (!done.ok) {
  process.stderr.write(done.message + '\n');
  process.exit(1);
}
