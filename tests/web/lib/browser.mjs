// What every browser test and benchmark shares: the site served on a free
// loopback port by a tiny static server (no special headers, as any static
// host), Debian's chromium started headless with a profile of its own, and
// waits that poll a condition with a cap instead of sleeping.
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const siteDir = process.env.LUMINOSK_SITE || path.join(repoRoot, 'build/web/site');
export const chromiumPath = process.env.LUMINOSK_CHROMIUM || '/usr/bin/chromium';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.mp3': 'audio/mpeg',
  '.txt': 'text/plain; charset=utf-8',
  '.css': 'text/css',
};

// Serves `root` at http://127.0.0.1:PORT/ with a port the system chose;
// `headers` go with every answer (the tests give none).
export async function serveSite(root = siteDir, headers = {}) {
  if (!existsSync(path.join(root, 'index.html'))) {
    throw new Error(`no site at ${root}: build it with bash scripts/web.sh --build`);
  }
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    let file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    if (url.pathname.endsWith('/')) file = path.join(file, 'index.html');
    try {
      const body = await readFile(file);
      res.writeHead(200, { ...headers, 'Content-Type': types[path.extname(file).toLowerCase()] || 'application/octet-stream' });
      res.end(body);
    } catch {
      // A page of its own, not the browser's error page: a probe can run
      // script on the site's origin from any path that is not a file.
      res.writeHead(404, { ...headers, 'Content-Type': 'text/html; charset=utf-8' }).end('<!doctype html><title>not found</title>');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Headless chromium with a profile folder of its own, removed on close.
export async function launchBrowser(extraArgs = []) {
  const profile = mkdtempSync(path.join(tmpdir(), 'luminosk-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: profile,
    // Root in CI: chromium's sandbox refuses to run as root without this.
    args: ['--no-sandbox', '--no-first-run', '--no-default-browser-check', '--mute-audio', ...extraArgs],
    defaultViewport: { width: 800, height: 600 },
    protocolTimeout: 120_000,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// Polls `condition` (in node) until it gives a truthy value, which it
// returns; after `capMs` it fails with `what`. The cap is a net for a hung
// page, far above any normal wait: no test depends on it for timing.
export async function waitFor(what, condition, capMs = 60_000) {
  const start = Date.now();
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() - start > capMs) throw new Error(`gave up after ${capMs / 1000} s waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// A promise that fails with `what` unless it settles within the cap.
export async function within(what, promise, capMs = 60_000) {
  let timer;
  const cap = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`gave up after ${capMs / 1000} s waiting for ${what}`)), capMs);
  });
  try {
    return await Promise.race([promise, cap]);
  } finally {
    clearTimeout(timer);
  }
}

// The site served and a browser started for one test file; `close` ends both.
export async function startSession() {
  const server = await serveSite();
  let browser;
  try {
    browser = await launchBrowser();
  } catch (e) {
    await server.close();
    throw e;
  }
  const [page] = await browser.pages();
  // A page the test has not brought to the front has no focus in headless
  // chromium, and the game rightly stands still without it.
  await page.bringToFront();
  return {
    server,
    browser,
    page,
    close: async () => {
      await browser.close().catch(() => {});
      await server.close();
    },
  };
}
