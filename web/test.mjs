// The browser tests: each page of the web build run in headless chromium, its pictures held
// against the native ones and its failures against the messages the desktop gives.
//   node web/test.mjs SITE REFERENCES PLAYWRIGHT
// SITE is the web build (build-web/kelo), REFERENCES a folder of the native pictures (demo.png,
// tiled.png, text.png), PLAYWRIGHT the node_modules folder holding playwright-core. KELO_WEB_ONLY,
// a regular expression, runs only the cases whose names it matches.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {openBrowser} from './browser.mjs';

const [site, references, modules] = process.argv.slice(2);
const {origin, browser, close} = await openBrowser(site, modules);

/// A PNG's pixels as RGBA rows, top row first: 8 bits a channel, grey, RGB or either with alpha.
function decodePng(bytes) {
  let offset = 8;
  let width = 0, height = 0, type = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const kind = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (kind === 'IHDR') {
      [width, height, type] = [body.readUInt32BE(0), body.readUInt32BE(4), body[9]];
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unsupported PNG');
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = {0: 1, 2: 3, 4: 2, 6: 4}[type];
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const at = y * stride + x;
      const a = x >= channels ? rows[at - channels] : 0;
      const b = y > 0 ? rows[at - stride] : 0;
      const c = x >= channels && y > 0 ? rows[at - stride - channels] : 0;
      const p = a + b - c;
      const predictor = [0, a, b, (a + b) >> 1,
                         Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c)
                             ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c][filter];
      rows[at] = (raw[y * (stride + 1) + 1 + x] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    const pixel = rows.subarray(i * channels, (i + 1) * channels);
    const grey = channels < 3;
    rgba[i * 4] = pixel[0];
    rgba[i * 4 + 1] = grey ? pixel[0] : pixel[1];
    rgba[i * 4 + 2] = grey ? pixel[0] : pixel[2];
    rgba[i * 4 + 3] = channels === 2 || channels === 4 ? pixel[channels - 1] : 255;
  }
  return {width, height, rgba};
}

/// The share of pixels whose colour channels all lie within 1/255 of the reference's.
function agreement(picture, reference) {
  if (picture.width !== reference.width || picture.height !== reference.height) {
    throw new Error(`${picture.width} x ${picture.height} against the native ` +
                    `${reference.width} x ${reference.height}`);
  }
  let close = 0;
  for (let i = 0; i < picture.width * picture.height; ++i) {
    let near = true;
    for (let channel = 0; channel < 3; ++channel) {
      near &&= Math.abs(picture.rgba[i * 4 + channel] - reference.rgba[i * 4 + channel]) <= 1;
    }
    close += near ? 1 : 0;
  }
  return close / (picture.width * picture.height);
}

/// The first frame as OpenGL read it, bottom row first, turned top row first.
function framePicture({width, height, pixels}) {
  const bottomUp = Buffer.from(pixels, 'base64');
  const rgba = Buffer.alloc(bottomUp.length);
  for (let y = 0; y < height; ++y) {
    bottomUp.copy(rgba, y * width * 4, (height - 1 - y) * width * 4, (height - y) * width * 4);
  }
  return {width, height, rgba};
}

const picture = (name) => ({name, reference: path.join(references, name + '.png')});
const cases = [
  {...picture('demo'), page: 'source/main/isometric.html?frame', wait: 'keloFrame'},
  {...picture('tiled'), page: 'examples/tiled.html?file=/picture.png&arg=assets/maps/isometric.tmx' +
                               '&arg=--screenshot&arg=/picture.png', wait: 'keloFile'},
  {...picture('text'), page: 'examples/text.html?file=/picture.png&arg=--screenshot&arg=/picture.png',
   wait: 'keloFile'},
  // A click reaches the program as on the desktop: the map example names the cell under it.
  {name: 'click', page: 'examples/tiled.html?frame&arg=assets/maps/isometric.tmx', wait: 'keloFrame',
   act: async (page) => page.click('#canvas'), expect: /^cell \d+ \d+$/},
  // Bad input ends the program with its message, on the page and in the console.
  {name: 'missing map', page: 'examples/tiled.html?arg=assets/maps/none.tmx', wait: 'keloDone',
   failure: 'assets/maps/none.tmx'},
  {name: 'bad map', page: 'examples/tiled.html?arg=/bad.tmx', wait: 'keloDone', failure: '/bad.tmx',
   before: () => { window.keloPreRun = (fs) => fs.writeFile('/bad.tmx', '<map version="1.10" orientation='); }},
  {name: 'missing shader', page: 'source/main/isometric.html', wait: 'keloDone',
   failure: 'Texture-Fat.frag',
   before: () => { window.keloPreRun = (fs) => fs.unlink('/assets/shaders/Texture-Fat.frag'); }},
];

// The engine's test suites, a page each: every test passes. WebGL has no debug output, so each
// suite's fixture reads the GL error flags and fails the test that left one set; a suite's own
// console carries the warnings of the errors its tests provoke on purpose.
const suites = fs.readdirSync(path.join(site, 'tests')).filter((file) => file.endsWith('_tests.html'));
if (!suites.length) throw new Error(`no test suites in ${site}/tests`);
for (const suite of suites.sort()) {
  cases.push({name: suite.replace('.html', ''), page: 'tests/' + suite, wait: 'keloDone', suite: true});
}

let failed = 0;
const only = new RegExp(process.env.KELO_WEB_ONLY || '');
for (const test of cases.filter((test) => only.test(test.name))) {
  const page = await browser.newPage();
  const problems = [];
  const console = [];
  page.on('pageerror', (error) => problems.push('JavaScript error: ' + error.message));
  page.on('console', (message) => {
    console.push(message.text());
    // WebGL reports each GL error as a console warning.
    if (!test.suite && (message.text().includes('WebGL:') || message.text().includes('GL_INVALID'))) {
      problems.push('GL error: ' + message.text());
    }
  });
  if (test.before) await page.addInitScript(test.before);
  let verdict = '';
  try {
    await page.goto(origin + test.page);
    // A suite runs all its tests before the page answers again.
    await page.waitForFunction((name) => window[name] !== undefined || window.keloDone !== undefined,
                               test.wait, {timeout: test.suite ? 480000 : 120000, polling: 1000});
    const done = await page.evaluate(() => window.keloDone);
    const shown = await page.evaluate(() => document.getElementById('message').textContent);
    if (test.suite) {
      // Each failed test's output, from its start to its verdict.
      let output = [];
      const failures = [];
      for (const line of console) {
        if (line.startsWith('[ RUN      ] ')) output = [];
        output.push(line);
        if (/^\[  FAILED  \] .* \(\d+ ms\)$/.test(line)) failures.push(output.join('\n'));
      }
      const passed = console.find((line) => line.startsWith('[  PASSED  ] '));
      if (!done || !done.ok || failures.length || !passed) {
        problems.push(failures.length ? '\n' + failures.join('\n') : `the suite ended: ${shown.trim() || 'unfinished'}`);
      }
      const skipped = console.find((line) => line.startsWith('[  SKIPPED ] ') && line.includes(' test'));
      verdict = (passed || '').slice(13) + (skipped ? ' ' + skipped.slice(13).replace(', listed below:', ' skipped') : '');
    } else if (test.act) {
      await test.act(page);
      const deadline = Date.now() + 10000;
      while (!console.some((line) => test.expect.test(line)) && Date.now() < deadline) {
        await page.waitForTimeout(100);
      }
      const line = console.find((line) => test.expect.test(line));
      if (!line) problems.push(`no line like ${test.expect} on the console`);
      verdict = line || '';
    } else if (test.failure) {
      if (!done || done.ok) problems.push('the program did not fail');
      if (!shown.includes(test.failure)) problems.push(`the page does not show "${test.failure}": ${shown}`);
      if (!console.some((line) => line.includes(test.failure))) problems.push('the console has no message');
      verdict = shown.trim().split('\n')[0];
    } else {
      if (done && !done.ok) throw new Error(done.message + ' ' + shown);
      const result = await page.evaluate((name) => window[name], test.wait);
      const got = test.wait === 'keloFrame' ? framePicture(result)
                                            : decodePng(Buffer.from(result, 'base64'));
      const share = agreement(got, decodePng(fs.readFileSync(test.reference)));
      if (process.env.KELO_WEB_KEEP) fs.writeFileSync(path.join(process.env.KELO_WEB_KEEP, test.name + '.rgba'), got.rgba);
      verdict = `${(share * 100).toFixed(3)}% of pixels as native`;
      if (share < 0.999) problems.push(verdict);
    }
  } catch (error) {
    problems.push(String(error.message || error).split('\n')[0]);
  }
  // Errors on the console fail a picture's page; a bad input's own message is what it must show.
  if (!test.failure) {
    const failures = await page.evaluate(() => document.getElementById('message').textContent).catch(() => '');
    if (failures.trim()) problems.push('the page shows: ' + failures.trim());
  }
  await page.close();
  if (problems.length) {
    ++failed;
    process.stdout.write(`FAIL ${test.name}: ${problems.join('; ')}\n`);
  } else {
    process.stdout.write(`ok   ${test.name}: ${verdict}\n`);
  }
}
await close();
process.exit(failed ? 1 : 0);
