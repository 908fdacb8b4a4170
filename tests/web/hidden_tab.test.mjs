// While the tab is hidden the game stands still, and it goes on when the tab
// is shown again. The wait is counted by a page in another browser, whose
// animation frames keep coming while the game's tab is hidden; the same wait
// with the game's tab shown sees the game's frames go on, so the wait is long
// enough to see a frame if one were made.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, launchBrowser, waitFor } from './lib/browser.mjs';
import { openGame } from './lib/game.mjs';

const kClockFrames = 60;  // a second of the clock page's animation frames

const frames = (page) => page.evaluate(() => window.luminosk.frames);

// Waits for the clock page to run `n` more animation frames.
async function clockWait(clock, n) {
  await clock.evaluate((k) => new Promise((resolve) => {
    let left = k;
    const tick = () => (--left <= 0 ? resolve() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }), n);
}

test('no frames while the tab is hidden; the game goes on after', async () => {
  const session = await startSession();
  const clockBrowser = await launchBrowser();
  try {
    const [clock] = await clockBrowser.pages();
    await clock.goto('about:blank');
    await clock.bringToFront();

    const game = session.page;
    await openGame(game, session.server.url, { hold: false });

    // Control: shown, the game makes frames during the wait.
    let before = await frames(game);
    await clockWait(clock, kClockFrames);
    const shownFrames = (await frames(game)) - before;
    assert.ok(shownFrames > 0, 'the game made no frame during the wait while shown');

    // Another tab in front hides the game's tab.
    const other = await session.browser.newPage();
    await other.bringToFront();
    await waitFor('the game\'s tab to be hidden', () => game.evaluate(() => document.visibilityState === 'hidden'));
    // A frame already on its way when the tab hid may still land: the count
    // is taken after one wait, and must not move during the next.
    await clockWait(clock, kClockFrames);
    before = await frames(game);
    await clockWait(clock, kClockFrames);
    const hiddenFrames = (await frames(game)) - before;
    assert.equal(hiddenFrames, 0, `the game made ${hiddenFrames} frames while hidden (${shownFrames} while shown)`);
    assert.equal(await game.evaluate(() => window.luminosk.status), null);

    // Shown again, it goes on.
    await game.bringToFront();
    before = await frames(game);
    await waitFor('the game to go on once shown', async () => (await frames(game)) >= before + 10);
  } finally {
    await clockBrowser.close();
    await session.close();
  }
});
