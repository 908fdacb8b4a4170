// R, Escape and Enter on the placement screen, each a real key event.
import { testCases } from './lib/cases.mjs';
import { solutions, sounds, nowhere, kCountdown } from './lib/game.mjs';

// Each case starts on stage 1's placement screen, once its key countdown is over.
async function onPlacement(game) {
  await game.hand.moveTo(nowhere);
  await game.step(kCountdown + 1);
  await game.chooseStage(1);
  await game.step(kCountdown + 1);
}

testCases('keys on the placement screen', [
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
]);
