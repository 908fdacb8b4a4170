// The game in a page, held by the test and played by real input events, and
// the headless game's frames for the same input, to compare pixel for pixel.
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { repoRoot, waitFor, within } from './browser.mjs';

export const kWidth = 640;
export const kHeight = 480;

export const referenceTool =
  process.env.LUMINOSK_REFERENCE_FRAMES || path.join(repoRoot, 'build/test/bin/luminosk_reference_frames');

// Set-1 scan codes of the keys the tests press, by KeyboardEvent.code.
export const scanCodes = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, KeyR: 0x13, Enter: 0x1c,
  Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51,
};

// Where the player points, in drawing-area pixels (the game's own geometry).
export const cellPoint = (x, y) => ({ x: 26 + 28 * x + 14, y: 52 + 28 * y + 14 });
export const labelPoint = (stage) => ({ x: 90 + 100 * ((stage - 1) % 5) + 27, y: 150 + 50 * Math.floor((stage - 1) / 5) + 7 });
export const stock1Point = { x: 60, y: 440 };
export const stock2Point = { x: 210, y: 440 };
export const continuePoint = { x: 320, y: 228 };
export const backPoint = { x: 320, y: 278 };
export const nowhere = { x: 620, y: 470 };

// The placements that clear each stage (tests/common/stage_solutions.h).
export const solutions = {
  1: [{ x: 3, y: 1, code: 4 }, { x: 8, y: 1, code: 4 }, { x: 1, y: 4, code: 5 }, { x: 1, y: 7, code: 5 }],
  2: [{ x: 19, y: 2, code: 4 }, { x: 19, y: 5, code: 5 }, { x: 19, y: 9, code: 5 }],
  19: [{ x: 4, y: 7, code: 4 }, { x: 5, y: 2, code: 4 }, { x: 13, y: 10, code: 5 }, { x: 16, y: 6, code: 4 },
    { x: 18, y: 3, code: 4 }, { x: 19, y: 9, code: 5 }],
};

export const sounds = {
  select: 'Sounds\\system46.mp3',
  target: 'Sounds\\onepoint09.mp3',
  clear: 'Sounds\\onepoint12.mp3',
  fail: 'Sounds\\system08.mp3',
};
export const kTune = 'sounds\\piano03.mp3';
export const kAlreadyRunning = 'LUMINOSK is already running in another tab';
export const kSaveKey = 'luminosk/Savedata.dat';

// Frames the screens wait before they take a press or a key.
export const kCountdown = 10;

// Opens the game in `page`, waits for its first picture and holds it at
// its next message handling.
export async function openGame(page, url, { hold = true } = {}) {
  await page.goto(url, { waitUntil: 'load' });
  await waitFor('the page to set window.luminosk', () => page.evaluate(() => typeof window.luminosk === 'object' && window.luminosk !== null));
  await waitFor('the game\'s first present', () => page.evaluate(() => window.luminosk.frames >= 1 || window.luminosk.status !== null));
  const game = new Game(page);
  if (hold) await game.hold();
  return game;
}

export class Game {
  constructor(page) {
    this.page = page;
    this.frames = 0;      // presents made, while held: the frame about to read input reads with this many
    this.snapshots = [];  // { present, pixels } read from the canvas
    this.hand = new Hand(this);
  }

  async state() {
    return this.page.evaluate(() => {
      const l = window.luminosk;
      return { frames: l.frames, messages: l.messages, status: l.status, message: l.message };
    });
  }

  async hold() {
    await this.page.evaluate(() => window.luminosk.hold(true));
    // Let one message handling through so that the game is known to wait at the next.
    await this.stepRaw(1);
  }

  async release() {
    await this.page.evaluate(() => window.luminosk.hold(false));
  }

  // Lets n frames through (the frame at hand reads the input as the hand left it).
  async stepRaw(n) {
    await within(`${n} frame(s) of the game (it stands at ${this.frames} presents)`,
      this.page.evaluate((k) => window.luminosk.step(k), n), 60_000 + 1000 * n);
    this.frames = await this.page.evaluate(() => window.luminosk.frames);
  }

  async step(n = 1) {
    this.hand.beforeStep(this.frames);
    await this.stepRaw(n);
    this.hand.afterStep();
  }

  // Steps a frame at a time until `condition(arg)`, evaluated in the page,
  // holds; fails after `cap` frames. The loop runs in the page: the input
  // stays as the hand left it, as over step(n).
  async stepUntil(what, condition, arg = null, cap = 2000) {
    this.hand.beforeStep(this.frames);
    const taken = await within(`${what} (the game stood at ${this.frames} presents)`, this.page.evaluate(async (source, a, limit) => {
      const holds = new Function('arg', `return (${source})(arg);`);
      for (let i = 0; i < limit; ++i) {
        if (holds(a)) return i;
        await window.luminosk.step(1);
      }
      return holds(a) ? limit : -1;
    }, condition.toString(), arg, cap), 120_000 + 100 * cap);
    this.frames = await this.page.evaluate(() => window.luminosk.frames);
    // No frame run: the input the hand gave is still to be read.
    if (taken !== 0) this.hand.afterStep();
    if (taken < 0) throw new Error(`no frame in ${cap} showed ${what} (the game stands at ${this.frames} presents)`);
    return taken;
  }

  // Where the game stands before an input: its presents and the sounds played so far.
  async mark() {
    return { frame: this.frames, sounds: (await this.soundCalls()).length };
  }

  async soundCalls() {
    return this.page.evaluate(() => window.luminosk.soundCalls.map((s) => ({ name: s.name, frame: s.frame })));
  }

  // Keeps the canvas as it stands, for comparison with the reference.
  async snapshot(label) {
    const base64 = await this.page.evaluate(() => {
      const c = window.luminosk.canvas;
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return btoa(text);
    });
    const pixels = Buffer.from(base64, 'base64');
    this.snapshots.push({ label, present: this.frames, pixels });
    return pixels;
  }

  // Runs the headless game on the input the hand gave and compares every
  // snapshot with its frame. Returns the reference's sound list.
  async compareWithReference({ save = null } = {}) {
    const dir = mkdtempSync(path.join(tmpdir(), 'luminosk-reference-'));
    try {
      const lines = [];
      if (save) lines.push(`save ${save}`);
      lines.push(...this.hand.scriptLines());
      lines.push(`dump ${[...new Set(this.snapshots.map((s) => s.present))].join(' ')}`);
      writeFileSync(path.join(dir, 'script.txt'), lines.join('\n') + '\n');
      if (!existsSync(referenceTool)) throw new Error(`no ${referenceTool}: build the native tests first`);
      await promisify(execFile)(referenceTool, [path.join(dir, 'script.txt'), path.join(dir, 'out')]);
      const failures = [];
      for (const snap of this.snapshots) {
        const reference = readFileSync(path.join(dir, 'out', `${snap.present}.rgba`));
        const difference = comparePixels(snap.pixels, reference);
        if (difference) failures.push(`${snap.label} (after present ${snap.present}): ${difference}`);
      }
      if (failures.length) {
        throw new Error(`the canvas differs from the headless frames:\n  ${failures.join('\n  ')}\ninput script:\n${lines.join('\n')}`);
      }
      return readFileSync(path.join(dir, 'out', 'sounds.txt'), 'utf8').split('\n').filter(Boolean).map((line) => {
        const space = line.indexOf(' ');
        return { name: line.slice(space + 1), frame: Number(line.slice(0, space)) };
      });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }

  // Holding a stage's label until stage select takes it (its countdown first).
  async chooseStage(stage) {
    await this.hand.moveTo(labelPoint(stage));
    await this.hand.down();
    await this.waitForSound(sounds.select, 3 * kCountdown);
    await this.hand.up();
  }

  // Places each mirror with taps (down and up within one frame): the stock,
  // then the cell, then the countdown the placement starts.
  async placeMirrors(mirrors) {
    for (const m of mirrors) {
      await this.hand.tap(m.code === 4 ? stock1Point : stock2Point);
      await this.step(1);
      await this.hand.tap(cellPoint(m.x, m.y));
      await this.step(kCountdown);
    }
  }

  // Steps until the game plays `name` once more than it had when asked.
  async waitForSound(name, cap = 2000) {
    const before = (await this.soundCalls()).filter((s) => s.name === name).length;
    await this.stepUntil(`the sound ${name}`, ({ name: n, before: b }) =>
      window.luminosk.soundCalls.filter((s) => s.name === n).length > b, { name, before }, cap);
  }
}

// Compares two RGBA frames: null when equal, else the count of differing
// pixels and the first few, with both colours.
export function comparePixels(actual, expected) {
  if (actual.length !== expected.length) return `sizes differ: ${actual.length} against ${expected.length} bytes`;
  let count = 0;
  const first = [];
  for (let i = 0; i < actual.length; i += 4) {
    if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2] || actual[i + 3] !== expected[i + 3]) {
      ++count;
      if (first.length < 5) {
        const p = i / 4;
        const hex = (b, j) => [...b.subarray(j, j + 4)].map((v) => v.toString(16).padStart(2, '0')).join('');
        first.push(`(${p % kWidth}, ${Math.floor(p / kWidth)}) canvas ${hex(actual, i)} headless ${hex(expected, i)}`);
      }
    }
  }
  return count ? `${count} pixels differ, first ${first.join('; ')}` : null;
}

// Real pointer and key events through the browser, and the input the
// headless game must read for the same frames: each frame reads the state
// the events left, except that a press that went down and came up since the
// last frame reads as held, where it went down.
export class Hand {
  constructor(game) {
    this.game = game;
    this.current = { x: 0, y: 0, buttons: 0, keys: new Set() };
    this.next = this.copy(this.current);
    this.tapped = false;
    this.steps = new Map();  // presents made -> state the frame reads
  }

  copy(s) {
    return { x: s.x, y: s.y, buttons: s.buttons, keys: new Set(s.keys) };
  }

  async pagePoint(p) {
    const rect = await this.game.page.evaluate(() => {
      const r = window.luminosk.canvas.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    const sx = rect.width / kWidth;
    const sy = rect.height / kHeight;
    return { x: rect.left + (p.x + 0.5) * sx, y: rect.top + (p.y + 0.5) * sy };
  }

  async moveTo(p) {
    const at = await this.pagePoint(p);
    await this.game.page.mouse.move(at.x, at.y);
    this.current.x = p.x;
    this.current.y = p.y;
    if (!this.tapped) {
      this.next.x = p.x;
      this.next.y = p.y;
    }
  }

  async down(button = 'left') {
    const bit = { left: 1, right: 2, middle: 4 }[button];
    await this.game.page.mouse.down({ button });
    this.current.buttons |= bit;
    this.next.buttons |= bit;
    this.next.x = this.current.x;
    this.next.y = this.current.y;
    this.downSinceFrame = (this.downSinceFrame || 0) | bit;
  }

  async up(button = 'left') {
    const bit = { left: 1, right: 2, middle: 4 }[button];
    await this.game.page.mouse.up({ button });
    this.current.buttons &= ~bit;
    if ((this.downSinceFrame || 0) & bit) this.tapped = true;
    else this.next.buttons &= ~bit;
  }

  // Down and up between two frames.
  async tap(p, button = 'left') {
    await this.moveTo(p);
    await this.down(button);
    await this.up(button);
  }

  async keyDown(code) {
    await this.game.page.keyboard.down(code);
    this.current.keys.add(code);
    this.next.keys.add(code);
  }

  async keyUp(code) {
    await this.game.page.keyboard.up(code);
    this.current.keys.delete(code);
  }

  // A key pressed and let go between two frames.
  async press(code) {
    await this.keyDown(code);
    await this.keyUp(code);
  }

  beforeStep(presents) {
    this.steps.set(presents, this.copy(this.next));
    this.steps.set(presents + 1, this.copy(this.current));
  }

  afterStep() {
    this.next = this.copy(this.current);
    this.tapped = false;
    this.downSinceFrame = 0;
  }

  scriptLines() {
    const lines = [];
    let last = '';
    for (const [present, s] of [...this.steps.entries()].sort((a, b) => a[0] - b[0])) {
      const keys = [...s.keys].map((k) => `0x${scanCodes[k].toString(16)}=1`).join(' ');
      const line = `${s.x} ${s.y} ${s.buttons}${keys ? ' ' + keys : ''}`;
      if (line === last) continue;
      lines.push(`input ${present} ${line}`);
      last = line;
    }
    return lines;
  }
}

// Stage `stage` chosen, solved and run until the game plays the clear sound.
export async function playToClear(game, stage) {
  await game.hand.moveTo(nowhere);
  await game.step(kCountdown + 1);
  await game.chooseStage(stage);
  await game.placeMirrors(solutions[stage]);
  await game.hand.moveTo(nowhere);
  await game.hand.press('Enter');
  await game.waitForSound(sounds.clear);
}

// A fresh page in a browser context of its own: its own storage and locks.
export async function freshPage(browser) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.bringToFront();
  return { page, close: () => context.close() };
}
