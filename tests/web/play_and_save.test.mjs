// Stage 1 played to a clear keeps the save in the browser's storage; after a
// reload stage select opens stage 2.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './lib/browser.mjs';
import { openGame, playToClear, nowhere, kCountdown, kSaveKey, sounds } from './lib/game.mjs';

test('a clear of stage 1 is saved, and after a reload stage 2 is open', async () => {
  const session = await startSession();
  try {
    const { page } = session;
    const first = await openGame(page, session.server.url);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), kSaveKey), null, 'a new profile has no save');
    await playToClear(first, 1);
    // The write is in storage before the call that made it returns.
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), kSaveKey), '01000000');

    await page.reload({ waitUntil: 'load' });
    const second = await openGame(page, session.server.url);
    await second.hand.moveTo(nowhere);
    await second.step(kCountdown + 1);
    await second.snapshot('stage select with stage 2 open');
    // Stage 2 takes the press: it plays the select sound and shows its placement.
    await second.chooseStage(2);
    await second.step(2);
    await second.snapshot('stage 2');
    const calls = await second.soundCalls();
    assert.deepEqual(calls.map((c) => c.name), [sounds.select]);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), kSaveKey), '01000000');
    await second.compareWithReference({ save: '01000000' });
  } finally {
    await session.close();
  }
});
