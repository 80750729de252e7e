// Runs a page of the web build in headless chromium until its program exits, printing what it
// prints: the browser's side of scripts/web-bench.sh.
//   node web/bench.mjs SITE PAGE PLAYWRIGHT
import {openBrowser} from './browser.mjs';

const [site, address, modules] = process.argv.slice(2);
const {origin, browser, close} = await openBrowser(site, modules);
const page = await browser.newPage();
page.on('console', (message) => {
  if (message.type() === 'log') process.stdout.write(message.text() + '\n');
});
await page.goto(origin + address);
await page.waitForFunction(() => window.keloDone !== undefined, null, {timeout: 600000});
const done = await page.evaluate(() => window.keloDone);
await close();
if (!done.ok) {
  process.stderr.write(done.message + '\n');
  process.exit(1);
}
