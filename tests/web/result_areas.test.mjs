// The result screen's two click areas, each a real click.
import { testCases } from './lib/cases.mjs';
import { playToClear, sounds, continuePoint, backPoint } from './lib/game.mjs';

const clickAfterClear = (point, shot) => async (game) => {
  await playToClear(game, 1);
  await game.step(1);
  const mark = await game.mark();
  await game.hand.tap(point);
  await game.step(1);
  return { ...mark, sound: sounds.select, shot };
};

testCases('click areas on the result screen', [
  { name: 'the upper area goes on to the next stage', run: clickAfterClear(continuePoint, 'stage 2') },
  { name: 'the lower area goes back to stage select', run: clickAfterClear(backPoint, 'stage select after a clear') },
]);
