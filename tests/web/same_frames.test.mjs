// The page shows the headless backend's frames for the same input, pixel
// for pixel: stage select, stage 1 with mirrors placed, the ball run, the
// result screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './lib/browser.mjs';
import { openGame, cellPoint, nowhere, solutions, sounds, kCountdown } from './lib/game.mjs';

test('stage select, placement, ball run and result match the headless frames', async () => {
  const session = await startSession();
  try {
    const game = await openGame(session.page, session.server.url);
    const state = await game.state();
    assert.equal(state.status, null, `the game ended at once: ${state.message}`);
    assert.equal(await session.page.title(), 'LUMINOSK');

    await game.hand.moveTo(nowhere);
    await game.step(kCountdown + 2);
    await game.snapshot('stage select');

    await game.chooseStage(1);
    await game.placeMirrors(solutions[1]);
    // The pointer over an empty cell: the frame draws its cursor too.
    await game.hand.moveTo(cellPoint(10, 5));
    await game.step(1);
    await game.snapshot('stage 1 with mirrors placed');

    await game.hand.moveTo(nowhere);
    await game.hand.press('Enter');
    await game.waitForSound(sounds.target);
    await game.step(3);
    await game.snapshot('the ball run');

    await game.waitForSound(sounds.clear);
    await game.step(2);
    await game.snapshot('the result screen');

    await game.compareWithReference();
  } finally {
    await session.close();
  }
});
