// The web build's figures in headless chromium, each from one run, printed
// as a table beside its goal (bench/web/run.sh gives the native figures):
//   - the busiest frames of each screen in wasm against the same frames
//     natively (game_frame_bench's, passed in NATIVE_FRAMES as JSON);
//   - presents a second on still screens and in the ball run;
//   - the page's CPU at rest on stage select against a page that only runs a
//     requestAnimationFrame loop;
//   - load to first picture on loopback;
//   - the site's size compressed with gzip, without the tune.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite, launchBrowser, waitFor, siteDir } from '../../tests/web/lib/browser.mjs';
import { openGame, cellPoint, nowhere, solutions, sounds, kCountdown, kSaveKey } from '../../tests/web/lib/game.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const probe = readFileSync(path.join(here, 'probe.js'), 'utf8');
const restFrames = Number(process.env.REST_FRAMES || 600);
const loads = Number(process.env.LOADS || 5);
const cpuSeconds = Number(process.env.CPU_SECONDS || 10);
const native = JSON.parse(process.env.NATIVE_FRAMES || '{}');
const rows = [];
const row = (figure, measured, goal, met) => rows.push({ figure, measured, goal, met: met === undefined ? '' : met ? 'met' : 'NOT met' });
const fmt = (v, d = 3) => (v === undefined || Number.isNaN(v) ? 'n/a' : v.toFixed(d));

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mean = sorted.reduce((a, b) => a + b, 0) / sorted.length;
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { mean, median: at(0.5), p99: at(0.99), max: sorted[sorted.length - 1], n: sorted.length };
}

// Frames of one screen: the probe's wasm time and start time of each frame in [from, to).
async function frameRange(page, from, to) {
  return page.evaluate((a, b) => {
    const p = window.__luminoskProbe;
    const out = [];
    for (let f = a; f < b; ++f) out.push({ frame: f, wasm: p.wasm.get(f) || 0, start: p.start.get(f) });
    return out;
  }, from, to);
}

const framesNow = (page) => page.evaluate(() => window.luminosk.frames);

async function runFree(page, n) {
  await page.evaluate(() => window.luminosk.hold(false));
  const from = await framesNow(page);
  await waitFor(`${n} frames`, async () => (await framesNow(page)) >= from + n, 60_000 + 100 * n);
  await page.evaluate(() => window.luminosk.hold(true));
  return from;
}

function rate(frames) {
  const timed = frames.filter((f) => f.start !== undefined);
  const first = timed[0];
  const last = timed[timed.length - 1];
  return (last.frame - first.frame) / ((last.start - first.start) / 1000);
}

// --- Frames: stage 19 (the busiest board), as game_frame_bench plays it ------
async function frames() {
  // Cross-origin isolation gives performance.now() its fine resolution; the
  // page needs no such headers, the measurement does.
  const server = await serveSite(siteDir, { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' });
  const browser = await launchBrowser();
  try {
    const [page] = await browser.pages();
    await page.bringToFront();
    await page.goto(new URL('luminosk-bench-setup', server.url).href);
    await page.evaluate((k) => localStorage.setItem(k, '12000000'), kSaveKey);  // stage 18 cleared: 19 is open
    await page.evaluateOnNewDocument(probe);
    const game = await openGame(page, server.url);
    const screens = {};
    if (!(await page.evaluate(() => crossOriginIsolated))) console.log('note: the page is not cross-origin isolated; times are coarse');

    await game.hand.moveTo(nowhere);
    // The page's start (sounds decoding, the audio context) is over before stage select is timed.
    await runFree(page, 120);
    let from = await runFree(page, restFrames);
    screens['stage select'] = await frameRange(page, from + 1, await framesNow(page));
    game.frames = await framesNow(page);

    await game.chooseStage(19);
    await game.placeMirrors(solutions[19]);
    await game.hand.moveTo(cellPoint(10, 6));
    await game.step(1);
    from = await runFree(page, restFrames);
    screens['placement, cursor showing'] = await frameRange(page, from + 1, await framesNow(page));
    game.frames = await framesNow(page);

    await game.hand.moveTo(nowhere);
    await game.hand.press('Enter');
    await game.step(1);
    const runFrom = game.frames;
    await page.evaluate(() => window.luminosk.hold(false));
    await waitFor('the end of the run', () => page.evaluate((n) => window.luminosk.soundCalls.some((s) => s.name === n), sounds.clear), 120_000);
    const clearFrame = await page.evaluate((n) => window.luminosk.soundCalls.find((s) => s.name === n).frame, sounds.clear);
    screens['run, four balls'] = await frameRange(page, runFrom + 1, clearFrame - 1);
    await waitFor('the result screen', async () => (await framesNow(page)) >= clearFrame + kCountdown + restFrames);
    await page.evaluate(() => window.luminosk.hold(true));
    screens['result'] = await frameRange(page, clearFrame + kCountdown, await framesNow(page));

    for (const [screen, list] of Object.entries(screens)) {
      const s = stats(list.map((f) => f.wasm));
      const n = native[screen];
      // The wasm's times are wall-clock (a page has no thread CPU clock), so
      // other work on the machine lands in them: the median stands for the
      // frame, against the native mean of thread CPU time.
      const ratio = n ? s.median / n.mean : NaN;
      row(`wasm frame, ${screen} (${s.n} frames): median, mean (p99) ms; native mean (p99)`,
        `${fmt(s.median)}, ${fmt(s.mean)} (${fmt(s.p99)}); ${n ? `${fmt(n.mean)} (${fmt(n.p99)})` : 'n/a'}; ${fmt(ratio, 2)} x`, '<= 2 x', n ? ratio <= 2 : undefined);
    }
    for (const screen of ['stage select', 'run, four balls', 'result']) {
      const r = rate(screens[screen]);
      row(`presents a second, ${screen} (${screens[screen].length} frames)`, fmt(r, 2), '60.0', Math.abs(r - 60) <= 0.1);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

// --- CPU at rest ------------------------------------------------------------
function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone */ }
  }
  const all = [];
  const visit = (pid) => { all.push(pid); for (const c of children.get(pid) || []) visit(c); };
  visit(root);
  return all;
}

function cpuSecondsOf(pids) {
  const tick = 100;  // USER_HZ on Linux
  let total = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += (Number(fields[11]) + Number(fields[12])) / tick;
    } catch { /* gone */ }
  }
  return total;
}

async function cpuAtRest() {
  const server = await serveSite();
  const floorServer = await serveSite(path.join(here, 'floor'));
  const gameBrowser = await launchBrowser();
  const floorBrowser = await launchBrowser();
  try {
    const [gamePage] = await gameBrowser.pages();
    await gamePage.bringToFront();
    await openGame(gamePage, server.url, { hold: false });
    const [floorPage] = await floorBrowser.pages();
    await floorPage.bringToFront();
    await floorPage.goto(floorServer.url);
    // Settle: stage select is still once its first frames are shown.
    await waitFor('the game to settle', async () => (await framesNow(gamePage)) >= 60);
    const sessions = await Promise.all([gamePage, floorPage].map(async (p) => {
      const s = await p.createCDPSession();
      await s.send('Performance.enable');
      return s;
    }));
    const taskTime = async (s) => (await s.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const trees = [gameBrowser, floorBrowser].map((b) => processTree(b.process().pid));
    const cpu0 = trees.map(cpuSecondsOf);
    const task0 = await Promise.all(sessions.map(taskTime));
    const frames0 = await framesNow(gamePage);
    const t0 = Date.now();
    await new Promise((resolve) => setTimeout(resolve, cpuSeconds * 1000));
    const wall = (Date.now() - t0) / 1000;
    const cpu1 = trees.map(cpuSecondsOf);
    const task1 = await Promise.all(sessions.map(taskTime));
    const gameFrames = (await framesNow(gamePage)) - frames0;
    const share = (i) => (cpu1[i] - cpu0[i]) / wall;
    const main = (i) => (task1[i] - task0[i]) / wall;
    row(`CPU at rest on stage select, whole browser: game / rAF-only page (share of a core)`,
      `${fmt(share(0) / share(1), 2)} x (${fmt(100 * share(0), 1)} % / ${fmt(100 * share(1), 1)} %)`, '<= 1.5 x', share(0) / share(1) <= 1.5);
    row(`CPU at rest on stage select, page's main thread: game / rAF-only page`,
      `${fmt(main(0) / main(1), 2)} x (${fmt(100 * main(0), 1)} % / ${fmt(100 * main(1), 1)} %); ${fmt(gameFrames / wall, 1)} frames a second`, '<= 1.5 x', main(0) / main(1) <= 1.5);
  } finally {
    await gameBrowser.close();
    await floorBrowser.close();
    await server.close();
    await floorServer.close();
  }
}

// --- Load to first picture ------------------------------------------------------
async function firstPicture() {
  const server = await serveSite();
  const browser = await launchBrowser();
  try {
    const times = [];
    for (let i = 0; i < loads; ++i) {
      // A context of its own each time: nothing cached from the load before.
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.bringToFront();
      await page.evaluateOnNewDocument(probe);
      await page.goto(server.url);
      times.push(await waitFor('the first picture', () => page.evaluate(() => window.__luminoskProbe.firstPicture)));
      await context.close();
    }
    const sorted = [...times].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    row(`load to first picture on loopback, median of ${loads} cold loads (ms)`, `${fmt(median, 0)} (${sorted.map((t) => fmt(t, 0)).join(', ')})`, '<= 300 ms', median <= 300);
  } finally {
    await browser.close();
    await server.close();
  }
}

// --- Site size ----------------------------------------------------------------
function siteSize() {
  let raw = 0;
  let gz = 0;
  const skipped = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const file = path.join(dir, name);
      if (statSync(file).isDirectory()) walk(file);
      else if (/^piano03\.mp3$/i.test(name)) skipped.push(path.relative(siteDir, file));
      else {
        const bytes = readFileSync(file);
        raw += bytes.length;
        gz += gzipSync(bytes, { level: 9 }).length;
      }
    }
  };
  walk(siteDir);
  row(`site size, gzip -9 per file, without ${skipped.join(', ') || 'the tune (not found)'} (KB)`,
    `${fmt(gz / 1024, 0)} (raw ${fmt(raw / 1024, 0)})`, '<= 1024 KB', gz <= 1024 * 1024);
}

siteSize();
await firstPicture();
await frames();
await cpuAtRest();

const width = (k) => Math.max(...rows.map((r) => String(r[k]).length), k.length);
const cols = ['figure', 'measured', 'goal', 'met'];
const line = (r) => cols.map((k) => String(r[k]).padEnd(width(k))).join('  ');
console.log(line({ figure: 'figure', measured: 'measured', goal: 'goal', met: '' }));
for (const r of rows) console.log(line(r));
