// A press that goes down and comes up between two frames is still read, in
// the next frame, where it went down: a click and a key each, made while the
// game waits at its message handling.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './lib/browser.mjs';
import { openGame, labelPoint, nowhere, sounds, kCountdown } from './lib/game.mjs';

test('a click and a key, each down and up within one frame, still act', async () => {
  const session = await startSession();
  try {
    const game = await openGame(session.page, session.server.url);
    await game.hand.moveTo(nowhere);
    await game.step(kCountdown + 1);

    // Down on the label and up again, then away: only the latch can tell
    // the next frame that the button was held on it.
    let mark = await game.mark();
    await game.hand.tap(labelPoint(1));
    await game.hand.moveTo(nowhere);
    await game.step(1);
    let calls = (await game.soundCalls()).slice(mark.sounds);
    assert.deepEqual(calls, [{ name: sounds.select, frame: mark.frame }], 'the tapped label chose stage 1 in the next frame');
    await game.snapshot('stage 1, chosen by a tap');

    await game.step(kCountdown + 1);
    mark = await game.mark();
    await game.hand.press('Escape');
    await game.step(1);
    calls = (await game.soundCalls()).slice(mark.sounds);
    assert.deepEqual(calls, [{ name: sounds.select, frame: mark.frame }], 'the tapped Escape left the stage in the next frame');
    await game.step(1);
    await game.snapshot('stage select, after a tapped Escape');

    await game.compareWithReference();
  } finally {
    await session.close();
  }
});
