// A table of cases that each start a fresh game, give it input through real
// events and name the sound and screen it leads to; every case is checked
// for its sound, played in the very frame that read the input, and for its
// frames, against the headless game's for the same input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './browser.mjs';
import { openGame, freshPage } from './game.mjs';

// Each case's `run(game)` gives { frame, sounds } (game.mark() taken just
// before the input; frame undefined when the sound comes later), `sound`
// and `shot` (a name for the screen it leads to).
export function testCases(title, cases) {
  test(title, async (t) => {
    const session = await startSession();
    try {
      for (const c of cases) {
        await t.test(c.name, async () => {
          // A browser context of its own: a clear saved by one case is not seen by the next.
          const fresh = await freshPage(session.browser);
          try {
            const game = await openGame(fresh.page, session.server.url);
            const expected = await c.run(game);
            // The screen the input leads to, one frame on.
            await game.step(1);
            await game.snapshot(expected.shot);
            const calls = (await game.soundCalls()).slice(expected.sounds);
            assert.ok(calls.some((s) => s.name === expected.sound && (expected.frame === undefined || s.frame === expected.frame)),
              `expected ${expected.sound}${expected.frame === undefined ? '' : ` at present ${expected.frame}`} after the input; the game played ${JSON.stringify(calls)}`);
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
}
