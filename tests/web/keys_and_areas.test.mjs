// R, Escape and Enter on the placement screen, and the result screen's two
// click areas, each through real events; every frame after the press is
// compared with the headless game's for the same input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './lib/browser.mjs';
import {
  openGame, freshPage, playToClear, solutions, sounds, nowhere, continuePoint, backPoint, kCountdown,
} from './lib/game.mjs';

// Each case starts on stage 1's placement screen, once its key countdown is over.
async function onPlacement(game) {
  await game.hand.moveTo(nowhere);
  await game.step(kCountdown + 1);
  await game.chooseStage(1);
  await game.step(kCountdown + 1);
}

const cases = [
  {
    name: 'R starts the stage again, without the mirror placed',
    async run(game) {
      await onPlacement(game);
      await game.placeMirrors(solutions[1].slice(0, 1));
      await game.snapshot('a mirror placed');
      const mark = await game.mark();
      await game.hand.press('KeyR');
      await game.step(1);
      return { ...mark, sound: sounds.select, shot: 'stage 1 again' };
    },
  },
  {
    name: 'Escape goes back to stage select',
    async run(game) {
      await onPlacement(game);
      const mark = await game.mark();
      await game.hand.press('Escape');
      await game.step(1);
      return { ...mark, sound: sounds.select, shot: 'stage select' };
    },
  },
  {
    name: 'Enter starts the run, which fails with no mirrors',
    async run(game) {
      await onPlacement(game);
      const mark = await game.mark();
      await game.hand.press('Enter');
      await game.waitForSound(sounds.fail);
      await game.step(1);
      // The run takes many frames: the fail sound comes at its end.
      return { ...mark, frame: undefined, sound: sounds.fail, shot: 'the failed result' };
    },
  },
  {
    name: 'the upper area of the result goes on to the next stage',
    async run(game) {
      await playToClear(game, 1);
      await game.step(1);
      const mark = await game.mark();
      await game.hand.tap(continuePoint);
      await game.step(1);
      return { ...mark, sound: sounds.select, shot: 'stage 2' };
    },
  },
  {
    name: 'the lower area of the result goes back to stage select',
    async run(game) {
      await playToClear(game, 1);
      await game.step(1);
      const mark = await game.mark();
      await game.hand.tap(backPoint);
      await game.step(1);
      return { ...mark, sound: sounds.select, shot: 'stage select after a clear' };
    },
  },
];

test('keys on the placement screen and areas on the result screen', async (t) => {
  const session = await startSession();
  try {
    for (const c of cases) {
      await t.test(c.name, async () => {
        const fresh = await freshPage(session.browser);
        try {
          const game = await openGame(fresh.page, session.server.url);
          const expected = await c.run(game);
          // The screen the press leads to, one frame on.
          await game.step(1);
          await game.snapshot(expected.shot);
          const calls = (await game.soundCalls()).slice(expected.sounds);
          // Acted on in the very frame that read the press (the run's fail sound: at its end).
          assert.ok(calls.some((s) => s.name === expected.sound && (expected.frame === undefined || s.frame === expected.frame)),
            `expected ${expected.sound}${expected.frame === undefined ? '' : ` at present ${expected.frame}`} after the press; the game played ${JSON.stringify(calls)}`);
          await game.compareWithReference();
        } finally {
          await fresh.close();
        }
      });
    }
  } finally {
    await session.close();
  }
});
