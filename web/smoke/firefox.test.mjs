// The browser smoke test in Firefox: the page of build-web/ served on 127.0.0.1 and played in
// Debian's firefox-esr over WebDriver BiDi (lib/firefox.mjs), in a window on the display it is
// given. The checks the two engines share: the game draws, a touch drag steers the car, an
// autoplay level reaches its end and its save outlasts a reload, and after a first visit the
// page starts with no network. The sound's first-tap rule, the manifest as Chromium reads it,
// the phones' screens and the figures stay with smoke.test.mjs.
//
// Needs: a built build-web/ (make web-build), firefox-esr, Xvfb, `npm ci` here. Settings:
// WEB_BUILD_DIR, ASSETS_DIR, SMOKE_PAGE, FIREFOX.
import fs from 'node:fs';
import { after, before, test } from 'node:test';

import {
  assertClean, assertDrawn, assertSaveOutlastsReload, assertStartsOffline, assertTouchSteers, buildDir, driveLevelOne,
  keepShot, outDir, pageFile, pageUrl, playLevelOneToItsEnd,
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

// driveLevelOne with touches sent as WebDriver BiDi touch actions.
function driveWithTouch(dx) {
  return inFreshPage(urlFor({ scene: 'Level 1', seed: 1, trace: 1, 'frame-dt': 1 / 60 }), {}, async (game) => {
    const screen = game.page.touchscreen;
    const run = await driveLevelOne(game, dx, (type, x, y) =>
      (type === 'start' ? screen.touchStart(x, y) : type === 'move' ? screen.touchMove(x, y) : screen.touchEnd()));
    assertClean(game, game);
    return run;
  });
}

test('Firefox: a touch drag steers the car as the joystick does', (t) => assertTouchSteers(t, driveWithTouch));

test('Firefox: an autoplay "Level 1" reaches its end, and after a reload "levelOneCounter" has counted on', (t) =>
  inFreshPage(urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1, 'frame-dt': 0.1 }), { width: 270, height: 480 },
    async (game) => {
      await playLevelOneToItsEnd(game, t);
      await assertSaveOutlastsReload(game);
      assertClean(game, game);
    }));

test('Firefox: after a first visit the page starts and plays with no network at all', async () => {
  const own = await serve(buildDir);
  try {
    await inFreshPage(urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1 }, own.url), {}, async (game) => {
      await assertStartsOffline(game, async () => {
        await own.close();
        await game.page.setOfflineMode(true);
      });
      assertClean(game, game);
    });
  } finally {
    await own.close();
  }
});
