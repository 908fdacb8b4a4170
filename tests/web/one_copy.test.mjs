// One copy per browser: a second tab of the game is refused with a message
// and runs nothing, the first plays on, and once the first is closed a new
// tab starts the game.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, waitFor } from './lib/browser.mjs';
import { openGame, kAlreadyRunning } from './lib/game.mjs';

const frames = (page) => page.evaluate(() => window.luminosk.frames);

test('a second tab is refused and the first plays on', async () => {
  const session = await startSession();
  try {
    const first = session.page;
    await openGame(first, session.server.url, { hold: false });

    const second = await session.browser.newPage();
    await second.bringToFront();
    await second.goto(session.server.url, { waitUntil: 'load' });
    await waitFor('the second tab to give up', () =>
      second.evaluate(() => window.luminosk && window.luminosk.status !== null));
    const refused = await second.evaluate(() => {
      const l = window.luminosk;
      return { status: l.status, message: l.message, frames: l.frames, messages: l.messages };
    });
    assert.deepEqual(refused, { status: -1, message: kAlreadyRunning, frames: 0, messages: 0 });
    assert.ok((await second.evaluate(() => document.body.innerText)).includes(kAlreadyRunning),
      'the second tab shows the message');

    await first.bringToFront();
    const before = await frames(first);
    await waitFor('the first tab to play on', async () => (await frames(first)) >= before + 30);
    assert.equal(await first.evaluate(() => window.luminosk.status), null);

    // Closing the first tab frees the lock; a new tab then starts the game.
    await second.close();
    await first.close();
    const probe = await session.browser.newPage();
    await probe.bringToFront();
    await probe.goto(new URL('luminosk-lock-probe', session.server.url).href);
    await waitFor('the closed tab\'s lock to be released', () =>
      probe.evaluate(async () => (await navigator.locks.query()).held.length === 0));
    await probe.goto(session.server.url, { waitUntil: 'load' });
    await waitFor('the new tab to start the game', () => probe.evaluate(() => window.luminosk && window.luminosk.frames >= 2));
    const started = await probe.evaluate(() => ({ status: window.luminosk.status, message: window.luminosk.message }));
    assert.deepEqual(started, { status: null, message: null });
  } finally {
    await session.close();
  }
});
