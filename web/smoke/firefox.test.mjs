// The browser smoke test in Firefox: the page of build-web/ served on 127.0.0.1 and played in
// Debian's firefox-esr over WebDriver BiDi (lib/firefox.mjs), in a window on the display it is
// given. The checks the two engines share: the game draws, a touch drag steers the car, an
// autoplay level reaches its end and its save outlasts a reload, and after a first visit the
// page starts with no network. The sound's first-tap rule, the manifest as Chromium reads it,
// the phones' screens and the figures stay with smoke.test.mjs.
//
// Needs: a built build-web/ (make web-build), firefox-esr, Xvfb, `npm ci` here. Settings:
// WEB_BUILD_DIR, ASSETS_DIR, SMOKE_PAGE, FIREFOX.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';

import {
  assertClean, assertDrawn, buildDir, controlCentre, counterWrites, keepShot, outDir, pageFile, pageUrl, playerPositions,
} from './lib/checks.mjs';
import { launchFirefox, openFirefoxGame } from './lib/firefox.mjs';
import { serve } from './lib/server.mjs';

let browser;
let server;
let page;
const games = [];

before(async () => {
  page = pageFile();
  fs.mkdirSync(outDir, { recursive: true });
  server = await serve(buildDir);
  browser = await launchFirefox();
});

after(async () => {
  for (const g of games) await g.context.close().catch(() => {});
  await browser?.close();
  await server?.close();
});

const urlFor = (params, base = server.url) => pageUrl(base, page, params);

// One check on a page of its own context, closed after it so no page plays on behind the next.
async function inFreshPage(url, options, check) {
  const game = await openFirefoxGame(browser, url, options);
  games.push(game);
  try {
    return await check(game);
  } finally {
    await game.context.close().catch(() => {});
  }
}

test('Firefox: "Level 1" draws the game', () =>
  inFreshPage(urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1 }), { width: 540, height: 960 }, async (game) => {
    await game.waitForGameTime(4, { scene: 'Level 1' });
    await game.waitForDrawnFrames(10);
    const box = await game.canvasBox();
    const png = await game.page.screenshot({ clip: { x: box.x, y: box.y, width: box.width, height: box.height } });
    assertDrawn(keepShot(png, 'firefox-level-1.png'), game, 'Level 1');
    assertClean(game, game);
  }));

// As in Chromium: the start control tapped, then a touch held `dx` pixels right of where it
// went down for 2.5 s of game time; how far the car went along x meanwhile.
function driveWithTouch(dx) {
  return inFreshPage(urlFor({ scene: 'Level 1', seed: 1, trace: 1, 'frame-dt': 1 / 60 }), {}, async (game) => {
    await game.waitForGameTime(0.5, { scene: 'Level 1' });
    await game.waitForDrawnFrames(3);
    const start = await controlCentre(game, 'Level 1', 'StartButton');
    await game.page.touchscreen.tap(start.x, start.y);
    const click = await game.waitForEvent((e) => e.type === 'ui.click' && e.button === 'StartButton', { what: 'ui.click of StartButton' });
    const from = game.trace.length;
    const box = await game.canvasBox();
    const x0 = box.x + box.width / 2, y = box.y + box.height * 0.8;
    if (dx) {
      await game.page.touchscreen.touchStart(x0, y);
      for (let k = 1; k <= 6; ++k) {
        await game.page.touchscreen.touchMove(x0 + (dx * k) / 6, y);
        await new Promise((r) => setTimeout(r, 16));
      }
    }
    await game.waitForGameTime(click.t + 2.5, { scene: 'Level 1', from });
    if (dx) await game.page.touchscreen.touchEnd();
    const track = playerPositions(game, from);
    assert.ok(track.length >= 2, game.failure(`only ${track.length} PlayerCar positions while driving`).message);
    assertClean(game, game);
    return { dx: track.at(-1).position[0] - track[0].position[0], game };
  });
}

test('Firefox: a touch drag steers the car as the joystick does', async (t) => {
  const straight = await driveWithTouch(0);
  const right = await driveWithTouch(120);
  const left = await driveWithTouch(-120);
  const summary = `x travelled: no touch ${straight.dx.toFixed(2)}, drag right ${right.dx.toFixed(2)}, drag left ${left.dx.toFixed(2)}`;
  t.diagnostic(summary);
  assert.ok(right.dx > straight.dx + 4, right.game.failure(`${summary}: a drag right should steer right`).message);
  assert.ok(left.dx < straight.dx - 4, left.game.failure(`${summary}: a drag left should steer left`).message);
});

test('Firefox: an autoplay "Level 1" reaches its end, and after a reload "levelOneCounter" has counted on', (t) =>
  inFreshPage(urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1, 'frame-dt': 0.1 }), { width: 270, height: 480 },
    async (game) => {
      await game.waitForEvent((e) => e.type === 'store.set' && e.key === 'levelOneCounter', { what: 'store.set of levelOneCounter' });
      assert.deepEqual(counterWrites(game), [2], game.failure('a fresh store enters "Level 1" for the first time').message);
      const end = await game.waitForEvent((e) => e.type === 'level.end', { what: 'level.end', timeoutMs: 300_000 });
      assert.ok(end.t > 60, game.failure(`level.end at t = ${end.t}`).message);
      t.diagnostic(`level.end at t = ${end.t.toFixed(1)} s, frame ${end.frame}, scores ${end.scores.join(' ')}`);
      await game.waitForSavesKept();
      const before = game.trace.length;
      await game.reload();
      await game.waitForEvent((e) => e.type === 'store.set' && e.key === 'levelOneCounter',
        { what: 'store.set of levelOneCounter after the reload', from: before });
      assert.deepEqual(counterWrites(game, before), [3], game.failure('after a reload the saved counter reads 2 and the entry saves 3').message);
      assertClean(game, game);
    }));

test('Firefox: after a first visit the page starts and plays with no network at all', async () => {
  const own = await serve(buildDir);
  try {
    await inFreshPage(urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1 }, own.url), {}, async (game) => {
      await game.waitForGameTime(1, { scene: 'Level 1' });
      const kept = await game.page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        for (let i = 0; i < 200 && !navigator.serviceWorker.controller; ++i) await new Promise((r) => setTimeout(r, 50));
        const names = (await caches.keys()).filter((k) => k.startsWith('convoy-'));
        return { names, controlled: !!navigator.serviceWorker.controller };
      });
      assert.equal(kept.names.length, 1, game.failure(`caches ${JSON.stringify(kept)}`).message);
      assert.ok(kept.controlled, game.failure('the worker does not serve the page').message);
      await own.close();
      await game.page.setOfflineMode(true);
      const before = game.trace.length;
      await game.reload();
      await game.waitForGameTime(3, { scene: 'Level 1', from: before });
      assert.ok(playerPositions(game, before).length >= 2, game.failure('the car does not move offline').message);
      assertClean(game, game);
    });
  } finally {
    await own.close();
  }
});
