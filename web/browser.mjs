// What the browser tests and the benchmark share: the web build served on a local port and
// Debian's chromium launched headless through playwright-core, on the software renderer.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {createRequire} from 'node:module';

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};

/// Serves the folder SITE and starts chromium with the playwright-core found in the node_modules
/// folder MODULES; gives the site's address, the browser and a close() that stops both.
export async function openBrowser(site, modules) {
  const {chromium} = createRequire(path.resolve(modules) + '/')('playwright-core');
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
  return {
    origin: `http://127.0.0.1:${server.address().port}/`,
    browser,
    close: async () => {
      await browser.close();
      server.close();
    },
  };
}
