// Storage that refuses a write (full, or blocked) takes the path of a save
// folder that cannot be written: the game ends with status 1 and the page
// shows the line the desktop writes to standard error.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, waitFor } from './lib/browser.mjs';
import { openGame, nowhere, solutions, kCountdown, kSaveKey } from './lib/game.mjs';

test('a refused write of the save ends the game with status 1 and the message', async () => {
  const session = await startSession();
  try {
    const { page } = session;
    await page.evaluateOnNewDocument(() => {
      Storage.prototype.setItem = function refuse() {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    });
    const game = await openGame(page, session.server.url);
    await game.hand.moveTo(nowhere);
    await game.step(kCountdown + 1);
    await game.chooseStage(1);
    await game.placeMirrors(solutions[1]);
    await game.hand.moveTo(nowhere);
    await game.hand.press('Enter');
    // The clear's save fails and WinMain returns: no message handling
    // follows to step to, so the game runs free to its end.
    await game.release();
    await waitFor('the game to end', () => page.evaluate(() => window.luminosk.status !== null));
    const end = await page.evaluate(() => ({ status: window.luminosk.status, message: window.luminosk.message }));
    assert.equal(end.status, 1);
    // The line the desktop writes to standard error.
    assert.match(end.message ?? '', /^luminosk: cannot save progress to Savedata\.dat: \S.*$/m);
    assert.ok((await page.evaluate(() => document.body.innerText)).includes(end.message), 'the page shows the message');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), kSaveKey), null, 'no save was kept');
  } finally {
    await session.close();
  }
});
