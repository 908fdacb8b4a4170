// Sound through WebAudio: nothing before the page's first gesture; the tune
// starts, looping, at that gesture; after it every PlaySound starts a source,
// and the game plays the headless game's sounds at the same presents.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, waitFor } from './lib/browser.mjs';
import { openGame, playToClear, nowhere, kCountdown, kTune, labelPoint } from './lib/game.mjs';

const audio = (page) => page.evaluate(() => ({
  music: window.luminosk.music && { ...window.luminosk.music },
  sounds: window.luminosk.sounds.map((s) => ({ name: s.name, frame: s.frame })),
  soundCalls: window.luminosk.soundCalls.map((s) => ({ name: s.name, frame: s.frame })),
}));

test('the tune starts at the first gesture and each sound starts a source', async () => {
  const session = await startSession();
  try {
    // The page decodes the sounds as it starts, and a sound played before
    // its decoding ends is silent: counted here, so the test knows when all
    // five files (four effects and the tune) are ready.
    await session.page.evaluateOnNewDocument(() => {
      const decode = BaseAudioContext.prototype.decodeAudioData;
      const count = { started: 0, settled: 0 };
      window.__decodes = count;
      BaseAudioContext.prototype.decodeAudioData = function countedDecode(...args) {
        ++count.started;
        const done = decode.apply(this, args);
        done.then(() => ++count.settled, () => ++count.settled);
        return done;
      };
    });
    const game = await openGame(session.page, session.server.url);
    // The pointer moving is no gesture.
    await game.hand.moveTo(nowhere);
    await game.step(kCountdown + 1);
    let heard = await audio(session.page);
    assert.deepEqual(heard, { music: null, sounds: [], soundCalls: [] }, 'no sound before the first gesture');

    await waitFor('the five sound files to be decoded', () =>
      session.page.evaluate(() => window.__decodes.started >= 5 && window.__decodes.settled === window.__decodes.started));

    // The first gesture: a press on stage 1's label, which also plays the select sound.
    const gestureFrame = game.frames;
    await game.hand.moveTo(labelPoint(1));
    await game.hand.down();
    // Starting a source may wait on the audio context; the game stays held meanwhile.
    await waitFor('the tune to start', () => session.page.evaluate(() => window.luminosk.music !== null));
    heard = await audio(session.page);
    assert.deepEqual(heard.music, { name: kTune, frame: gestureFrame, loop: true }, 'the tune starts at the first gesture');
    await game.hand.up();
    await game.step(1);

    await game.hand.moveTo(nowhere);
    await game.step(kCountdown + 1);
    await game.hand.press('Escape');
    await game.step(1);
    await playToClear(game, 1);
    await game.step(2);
    await game.snapshot('the result screen');

    heard = await audio(session.page);
    const reference = await game.compareWithReference();
    // Every call the headless game makes, at the same presents, and each one started a source.
    assert.deepEqual(heard.soundCalls, reference.filter((s) => s.frame < game.frames));
    assert.deepEqual(heard.sounds, heard.soundCalls, 'each sound after the gesture starts a WebAudio source');
    assert.ok(heard.soundCalls.length >= 6, `only ${heard.soundCalls.length} sounds in a clear of stage 1`);
  } finally {
    await session.close();
  }
});
