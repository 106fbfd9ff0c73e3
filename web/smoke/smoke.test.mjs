// Browser smoke test of the WebAssembly build: the page in build-web/ served on 127.0.0.1 and
// played in headless Chromium (WebGL2 on SwiftShader) through playwright-core.
//
// Needs: a built build-web/ (make web-build), Debian's chromium and brotli, `npm ci` here.
// How: one browser for the file, a fresh context (so a fresh IndexedDB, the saves' home) for
// each check; the game's trace reaches us as console lines "trace {json}" when the page is
// opened with trace=1, and taps land where the scene file places the control. Data: the
// screenshots and figures.json go to build-web/smoke/. Settings: WEB_BUILD_DIR, ASSETS_DIR,
// SMOKE_PAGE (the page's file name), CHROMIUM. firefox.test.mjs plays the same page in Firefox.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  GamePage, HAND_PROBE, SOUND_PROBE, VISIBILITY_SWITCH, launchBrowser, newPhoneContext, safeAreaScript,
} from './lib/browser.mjs';
import {
  assertClean, assertDrawn, assertSaveOutlastsReload, assertStartsOffline, assertTouchSteers, assetsDir, buildDir,
  controlCentre, driveLevelOne, keepShot, offlineCopy, outDir, pageFile, pageUrl, playLevelOneToItsEnd, playerPositions,
  replayUnderNode,
} from './lib/checks.mjs';
import { controlRect, loadScene } from './lib/layout.mjs';
import { serve } from './lib/server.mjs';
import { wavFileSeconds } from './lib/wav.mjs';

let browser;
let server;
let page;
const contexts = [];

before(async () => {
  page = pageFile();
  fs.mkdirSync(outDir, { recursive: true });
  server = await serve(buildDir);
  browser = await launchBrowser();
});

after(async () => {
  for (const c of contexts) await c.close().catch(() => {});
  await browser?.close();
  await server?.close();
});

const urlFor = (params, base = server.url) => pageUrl(base, page, params);

// The level-end run's seed: one whose bot rams, or is rammed by, a rival in the browser's run.
const RAM_SEED = 1;

// Checks that take no screenshot play on a smaller screen: cheaper frames on a software renderer.
const SMALL = { width: 360, height: 640 };

// A fresh context for one check, closed after it so no page plays on behind the next.
async function inFreshContext(size, check) {
  const context = await newPhoneContext(browser, size);
  contexts.push(context);
  try {
    return await check(context);
  } finally {
    await context.close().catch(() => {});
  }
}

// A screenshot of the canvas as the player sees it, saved, with its colours counted.
async function canvasShot(game, name) {
  const png = await game.page.locator('canvas').first().screenshot({ timeout: 30_000 });
  return keepShot(png, name);
}

// Brotli at its highest level, as a static host would serve it precompressed.
function brotliSize(file) {
  try {
    return execFileSync('brotli', ['-c', '-q', '11', file], { maxBuffer: 1 << 30 }).length;
  } catch (err) {
    throw new Error(`brotli failed on ${file} (scripts/setup.sh web installs it): ${err.message}`);
  }
}

// First, while nothing else plays and the browser has compiled nothing of the page yet.
test('figures: the page\'s download and its first frame', (t) => inFreshContext(undefined, async (context) => {
  // Measured, not judged: the page opened as a player would (no options).
  server.served.clear();
  const game = await GamePage.open(context, urlFor({}));
  await game.waitForDrawnFrames(5);
  const probe = await game.probe();
  assert.ok(probe.firstFrame > 0, game.failure('no drawn frame').message);
  const files = [...server.served.keys()].filter((f) => /\.(html|js|wasm|data)$/.test(f)).sort();
  assert.ok(files.some((f) => f.endsWith('.wasm')), game.failure(`the page fetched no .wasm (fetched: ${files.join(', ')})`).message);
  const sizes = files.map((f) => ({ file: path.relative(buildDir, f), bytes: fs.statSync(f).size, brotli: brotliSize(f) }));
  const marker = await game.lineTime(/^log: convoy: first frame$/);
  const figures = {
    page,
    files: sizes,
    totalBytes: sizes.reduce((s, f) => s + f.bytes, 0),
    totalBrotli: sizes.reduce((s, f) => s + f.brotli, 0),
    firstDrawMs: Math.round(probe.firstDraw),
    firstFrameMs: Math.round(probe.firstFrame),
    pageFirstFrameLineMs: marker === null ? null : Math.round(marker),
  };
  fs.writeFileSync(path.join(outDir, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
  t.diagnostic(`download ${figures.totalBytes} bytes, ${figures.totalBrotli} brotli-compressed (${sizes.map((s) => `${s.file} ${s.brotli}`).join(', ')})`);
  t.diagnostic(`first frame ${figures.firstFrameMs} ms after the navigation started (first draw call at ` +
    `${figures.firstDrawMs} ms; the page's "convoy: first frame" line at ${figures.pageFirstFrameLineMs} ms)`);
  assertClean(context, game);
}));

// The scene driven by the bot for 4 s of game time, then a screenshot of the canvas.
// Fixed frames of 0.05 s: on a slow machine real frames of a tenth of a second and more, and
// their spikes, now and then threw the bot's car off "Test Scene" (the picture then all grass).
function drawsCheck(scene, file) {
  return () => inFreshContext(undefined, async (context) => {
    const game = await GamePage.open(context, urlFor({ scene, autoplay: 1, seed: 1, trace: 1, 'frame-dt': 0.05 }));
    await game.waitForEvent((e) => e.type === 'scene.load' && e.name === scene, { what: `scene.load of "${scene}"` });
    await game.waitForDrawnFrames(10);
    await game.waitForGameTime(4, { scene });
    // A portrait phone's screen is the game's whole canvas, drawn at one pixel per pixel.
    const box = await game.canvasBox();
    const view = game.page.viewportSize();
    assert.deepEqual([box.x, box.y, box.width, box.height, box.bufferWidth, box.bufferHeight],
      [0, 0, view.width, view.height, view.width, view.height],
      game.failure(`the canvas is ${JSON.stringify(box)} on a ${view.width}x${view.height} screen`).message);
    const shot = await canvasShot(game, file);
    assertDrawn(shot, game, scene);
    assertClean(context, game);
  });
}

test('"Test Scene" draws the game', drawsCheck('Test Scene', 'test-scene.png'));
test('"Level 1" draws the game', drawsCheck('Level 1', 'level-1.png'));

test('a tap on the menu\'s play control opens "Level 1", a tap on its start control starts play', () =>
  inFreshContext(SMALL, async (context) => {
    // A fresh store: left alone, the menu would open "Tutorial Level" after its 2 s wait.
    // Fixed frames make that wait 120 frames however slowly they come, time enough for a tap.
    const game = await GamePage.open(context, urlFor({ trace: 1, 'frame-dt': 1 / 60 }));
    await game.waitForEvent((e) => e.type === 'scene.load' && e.name === 'Menu Scene', { what: 'scene.load of "Menu Scene"' });
    await game.waitForDrawnFrames(3);
    const play = await controlCentre(game, 'Menu Scene', 'PlayButton');
    await game.page.touchscreen.tap(play.x, play.y);
    const loaded = await game.waitForEvent((e) => e.type === 'scene.load' && e.name !== 'Menu Scene',
      { what: 'a scene load after the tap on PlayButton' });
    assert.equal(loaded.name, 'Level 1', game.failure(`the tap on PlayButton opened "${loaded.name}"`).message);
    assert.equal(game.events((e) => e.type === 'ui.click' && e.button === 'PlayButton').length, 1,
      game.failure('one ui.click of PlayButton in the trace').message);

    // Waiting at the start: the car stands until the start control is tapped.
    const atLoad = game.trace.indexOf(loaded);
    await game.waitForGameTime(1.5, { scene: 'Level 1', from: atLoad });
    await game.waitForDrawnFrames(3);
    const waiting = playerPositions(game, atLoad);
    assert.ok(waiting.length >= 1, game.failure('no PlayerCar position in the trace while waiting').message);
    const start = await controlCentre(game, 'Level 1', 'StartButton');
    const beforeTap = game.trace.length;
    await game.page.touchscreen.tap(start.x, start.y);
    const click = await game.waitForEvent((e) => e.type === 'ui.click' && e.button === 'StartButton',
      { what: 'ui.click of StartButton after the tap', from: beforeTap });
    await game.waitForGameTime(click.t + 2.5, { scene: 'Level 1', from: beforeTap });
    const moving = playerPositions(game, beforeTap);
    const a = waiting.at(-1).position, b = moving.at(-1)?.position;
    assert.ok(b, game.failure('no PlayerCar position after the start').message);
    const moved = Math.hypot(b[0] - a[0], b[2] - a[2]);
    assert.ok(moved > 3, game.failure(`the car moved ${moved.toFixed(2)} units in 2.5 s after the start control`).message);
    assertClean(context, game);
  }));

test('the first tap lets the game\'s sound play at once', (t) => inFreshContext(SMALL, async (context) => {
  await context.addInitScript(SOUND_PROBE);
  // The bot plays from the first frame, so the game plays sounds, and makes its Web Audio
  // context, before anyone touches the page: the browser holds that context suspended.
  // Until the first tap the page is read only through peek (playwright's own evaluate counts
  // as a user gesture), and the controls are placed on the viewport, which the canvas fills
  // at one pixel per pixel.
  const game = await GamePage.open(context, urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1 }));
  await game.peekUntil('window.__smokeAudio.sounds.length > 0', { what: 'a sound started by the game' });
  assert.equal(await game.peek('navigator.userActivation.hasBeenActive'), false,
    game.failure('the page counts as touched before the tap').message);
  assert.equal(await game.peek('Module.convoy.audio'), 'suspended',
    game.failure('before any gesture the browser should hold the sound').message);
  const early = await game.peek('window.__smokeAudio.sounds.filter((s) => s.endedAt !== null).length');
  assert.equal(early, 0, game.failure(`${early} sounds played through before any gesture`).message);

  // The first tap pauses the game, so no sound starts after it: Chromium would also start a
  // held context by itself at the next sound once the page has been touched, which is not
  // what is tested here (nor what Safari does).
  const view = game.page.viewportSize();
  const at = (name) => controlRect(loadScene(assetsDir, 'Level 1'), name, view.width, view.height).centre;
  const startedBefore = await game.peek('window.__smokeAudio.sounds.length');
  const beforeTap = game.trace.length;
  await game.page.touchscreen.tap(at('PauseButton').x, at('PauseButton').y);
  await game.waitForEvent((e) => e.type === 'ui.click' && e.button === 'PauseButton',
    { what: 'ui.click of PauseButton', from: beforeTap });
  await game.peekUntil('Module.convoy.audio === "running"', { what: 'running sound after the tap', timeoutMs: 10_000 })
    .catch(async (err) => {
      throw new Error(`the sound is "${await game.peek('Module.convoy.audio')}" 10 s after the tap\n${err.message}`);
    });
  // Resumed by the page during the tap's activation, with no sound started in between.
  const probe = await game.peek('window.__smokeAudio');
  const asked = probe.resumes.find((r) => r.activation === true && r.state !== 'running');
  const ran = probe.changes.find((c) => c.state === 'running');
  const seen = game.failure(`resumes ${JSON.stringify(probe.resumes)}, changes ${JSON.stringify(probe.changes)}`).message;
  assert.ok(asked, `no resume during the tap's activation: ${seen}`);
  assert.ok(ran, `no change to "running" seen: ${seen}`);
  assert.equal(ran.sounds, asked.sounds, `a sound started between the resume and the running sound: ${seen}`);

  // Resumed, the bot plays on: a clip of the game started after that, played by the audio
  // clock from its start to its end (the bot's first deliveries come a few seconds in).
  await game.page.touchscreen.tap(at('ResumeButton').x, at('ResumeButton').y);
  await game.waitForEvent((e) => e.type === 'ui.click' && e.button === 'ResumeButton',
    { what: 'ui.click of ResumeButton', from: beforeTap });
  const clips = fs.readdirSync(path.join(assetsDir, 'audio')).filter((f) => f.endsWith('.wav'))
    .map((f) => ({ name: f.slice(0, -4), seconds: wavFileSeconds(path.join(assetsDir, 'audio', f)) }));
  const heard = await game.peekUntil(`window.__smokeAudio.sounds.slice(${startedBefore}).find((s) =>
      ${JSON.stringify(clips.map((c) => c.seconds))}.some((l) => Math.abs(s.length - l) < 1e-3) &&
      s.stateAtStart === 'running' && s.endedAt !== null && s.endedAt >= s.due + s.length / s.rate - 0.01)`,
  { what: 'a clip of the game played through after the tap' });
  const names = clips.filter((c) => Math.abs(c.seconds - heard.length) < 1e-3).map((c) => c.name).join(' or ');
  t.diagnostic(`a ${heard.length.toFixed(3)} s clip (${names}) due at ${heard.due.toFixed(3)} s of the audio clock ` +
    `ended at ${heard.endedAt.toFixed(3)} s`);
  assertClean(context, game);
}));

test('an autoplay "Level 1" reaches its end, and after a reload "levelOneCounter" has counted on', (t) =>
  // Long frames and a small canvas: the level's 100 s in about a thousand cheap frames.
  inFreshContext({ width: 270, height: 480 }, async (context) => {
    await context.addInitScript(HAND_PROBE);
    const url = urlFor({ scene: 'Level 1', autoplay: 1, seed: RAM_SEED, trace: 1, 'frame-dt': 0.1 });
    const game = await GamePage.open(context, url);
    await playLevelOneToItsEnd(game, t);

    // A short vibration for every ram the player's car was in (theirs, or a rival's on them),
    // and none for the rivals' rams among themselves.
    const hand = await game.page.evaluate(() => window.__smokeHand);
    const rams = game.events((e) => e.type === 'ram');
    const felt = rams.filter((e) => e.car === 'Player' || e.victim === 'Player');
    t.diagnostic(`${rams.length} rams, ${felt.length} with the player; vibrations ${JSON.stringify(hand.vibrations)}`);
    assert.ok(felt.length >= 1, game.failure(`seed ${RAM_SEED}: no ram with the player in the level`).message);
    assert.equal(hand.vibrations.length, felt.length, game.failure(`vibrations ${JSON.stringify(hand.vibrations)}`).message);
    assert.ok(hand.vibrations.every((ms) => ms > 0 && ms <= 200), game.failure('vibrations are short').message);
    // The screen was kept awake while the level played and let go at its end.
    assert.equal(hand.wakeLock[0], 'request', game.failure(`wake lock ${JSON.stringify(hand.wakeLock)}`).message);
    assert.equal(hand.wakeLock.at(-1), 'release', game.failure(`wake lock ${JSON.stringify(hand.wakeLock)}`).message);
    assert.equal(await game.page.evaluate(() => Module.convoy.wakeLock), 'none');

    await assertSaveOutlastsReload(game);
    assertClean(context, game);
  }));

// driveLevelOne with touches sent through Chromium's own protocol.
function driveWithTouch(dx) {
  return inFreshContext(SMALL, async (context) => {
    const game = await GamePage.open(context, urlFor({ scene: 'Level 1', seed: 1, trace: 1, 'frame-dt': 1 / 60 }));
    const cdp = await context.newCDPSession(game.page);
    const types = { start: 'touchStart', move: 'touchMove', end: 'touchEnd' };
    const run = await driveLevelOne(game, dx, (type, x, y) => cdp.send('Input.dispatchTouchEvent',
      { type: types[type], touchPoints: type === 'end' ? [] : [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }] }));
    assertClean(context, game);
    return run;
  });
}

test('a touch drag steers the car as the joystick does', (t) => assertTouchSteers(t, driveWithTouch));

test('a game error reaches the console', () => inFreshContext(undefined, async (context) => {
  const game = await GamePage.open(context, urlFor({ scene: 'No Such Scene', trace: 1 }));
  const line = await game.waitForLine(/unknown scene "No Such Scene"/, { what: 'the unknown scene\'s error line' });
  assert.match(line, /^(error|warning): /, game.failure(`the error came as "${line}"`).message);
  assert.equal(game.events((e) => e.type === 'scene.load').length, 0, game.failure('a scene loaded anyway').message);
  assert.deepEqual(context.refusedRequests, []);
}));

// A server of its own, so the page's worker and cache belong to this check alone and the
// network can really be cut: the server is closed before the reload.
test('after a first visit the page starts and plays with no network at all', () => inFreshContext(SMALL, async () => {
  const own = await serve(buildDir);
  const context = await newPhoneContext(browser, { ...SMALL, offline: true });
  contexts.push(context);
  try {
    const game = await GamePage.open(context, urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1 }, own.url));
    await assertStartsOffline(game, async () => {
      await own.close();
      await context.setOffline(true);
    });
    assertClean(context, game);
  } finally {
    await context.close().catch(() => {});
    await own.close();
  }
}));

test('the manifest makes the page an app: its fields, and icons that load at their sizes', () =>
  inFreshContext(SMALL, async (context) => {
    const game = await GamePage.open(context, urlFor({ scene: 'Test Scene', trace: 1 }));
    await game.waitForDrawnFrames(1);
    const seen = await game.page.evaluate(async () => {
      const href = new URL(document.querySelector('link[rel="manifest"]').getAttribute('href'), location.href).href;
      const manifest = await (await fetch(href)).json();
      const icons = await Promise.all((manifest.icons ?? []).map((icon) => new Promise((done) => {
        const img = new Image();
        img.onload = () => done({ ...icon, width: img.naturalWidth, height: img.naturalHeight });
        img.onerror = () => done({ ...icon, width: 0, height: 0 });
        img.src = new URL(icon.src, href).href;
      })));
      return { manifest, icons, theme: document.querySelector('meta[name="theme-color"]').content };
    });
    const m = seen.manifest;
    assert.equal(m.name, 'Convoy Rush');
    assert.ok(m.short_name && m.short_name.length <= 12, `short_name "${m.short_name}"`);
    assert.equal(m.display, 'standalone');
    assert.equal(m.orientation, 'portrait');
    assert.ok(m.start_url && m.scope, 'start_url and scope');
    assert.equal(m.theme_color, seen.theme, 'the page\'s theme colour is the manifest\'s');
    // The menu's sky, its camera's background colour.
    const sky = loadScene(assetsDir, 'Menu Scene').objects.flatMap(function all(o) { return [o, ...(o.children ?? []).flatMap(all)]; })
      .flatMap((o) => o.components ?? []).find((c) => c.type === 'Camera')?.fields?.backgroundColor;
    const hex = '#' + sky.slice(0, 3).map((v) => Math.round(v * 255).toString(16).padStart(2, '0')).join('');
    assert.equal(m.background_color, hex, `background_color ${m.background_color}, the menu's sky ${hex}`);
    for (const size of [192, 512]) assert.ok(seen.icons.some((i) => i.sizes === `${size}x${size}`), `an icon of ${size}x${size}`);
    assert.ok(seen.icons.some((i) => (i.purpose ?? '').includes('maskable')), 'a maskable icon');
    for (const icon of seen.icons)
      assert.equal(`${icon.width}x${icon.height}`, icon.sizes, `${icon.src} loads at ${icon.width}x${icon.height}`);
    // Chromium's own reading of it: no errors.
    const cdp = await context.newCDPSession(game.page);
    const { errors } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, [], `Chromium's manifest errors: ${JSON.stringify(errors)}`);
    assertClean(context, game);
  }));

test('a page put away mid-level shows the pause panel on return, and no game time passed while away', (t) =>
  inFreshContext(SMALL, async (context) => {
    await context.addInitScript(VISIBILITY_SWITCH);
    await context.addInitScript(HAND_PROBE);
    const game = await GamePage.open(context, urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1 }));
    await game.waitForGameTime(2, { scene: 'Level 1' });
    assert.equal(await game.page.evaluate(() => Module.convoy.paused), false);
    const awayAt = await game.page.evaluate(() => {
      window.__smokeVisibility('hidden');
      return { paused: Module.convoy.paused, frames: Module.convoy.frames, gameTime: Module.convoy.gameTime };
    });
    assert.equal(awayAt.paused, true, game.failure('the game is not paused as the page is put away').message);
    const atHide = game.trace.length;
    const gameTimeAtHide = awayAt.gameTime;
    await game.page.waitForTimeout(2000);
    const awayFrames = (await game.page.evaluate(() => Module.convoy.frames)) - awayAt.frames;
    assert.equal(awayFrames, 0, game.failure(`${awayFrames} game frames while the page was away`).message);

    await game.page.evaluate(() => window.__smokeVisibility('visible'));
    await game.peekUntil(`Module.convoy.frames > ${awayAt.frames + 20}`, { what: '20 frames after the return' });
    assert.equal(await game.page.evaluate(() => Module.convoy.paused), true, game.failure('the game resumed by itself').message);
    const hand = await game.page.evaluate(() => window.__smokeHand.wakeLock);
    assert.equal(hand.at(-1), 'release', game.failure(`paused, the wake lock is still held: ${JSON.stringify(hand)}`).message);
    const tAfter = game.events((e) => typeof e.t === 'number', atHide).map((e) => e.t);
    assert.ok(tAfter.every((v) => v <= gameTimeAtHide + 1e-6),
      game.failure(`game time went on while away or paused: ${gameTimeAtHide} then ${tAfter.slice(0, 5)}`).message);

    // The pause panel's own control takes the game on, from where it stopped.
    const resume = await controlCentre(game, 'Level 1', 'ResumeButton');
    const beforeTap = game.trace.length;
    await game.page.touchscreen.tap(resume.x, resume.y);
    const click = await game.waitForEvent((e) => e.type === 'ui.click' && e.button === 'ResumeButton',
      { what: 'ui.click of ResumeButton: the pause panel was up', from: beforeTap });
    await game.waitForGameTime(gameTimeAtHide + 1, { scene: 'Level 1', from: beforeTap });
    assert.equal(await game.page.evaluate(() => Module.convoy.paused), false);
    t.diagnostic(`put away at t = ${gameTimeAtHide} s for 2 s; resumed at t = ${click.t} s`);
    assert.ok(Math.abs(click.t - gameTimeAtHide) < 1e-6, game.failure(`${click.t - gameTimeAtHide} s of game time passed while away`).message);
    assertClean(context, game);
  }));

// A player's own session: real frames, the mouse on the start control, a drag on the
// joystick, the pause control. Put away (so no frame plays on), the page's replay is the one
// a long press on the paused game's corner offers, node's copy of the build plays it back
// with the page's trace, line for line, and the browser's storage keeps it for the next page.
test('a session played in the page replays under node with the same trace', (t) =>
  inFreshContext(SMALL, async (context) => {
    await context.addInitScript(VISIBILITY_SWITCH);
    const game = await GamePage.open(context, urlFor({ scene: 'Level 1', seed: 2, trace: 1 }));
    await game.waitForEvent((e) => e.type === 'scene.load' && e.name === 'Level 1', { what: 'scene.load of "Level 1"' });
    await game.waitForGameTime(0.5, { scene: 'Level 1' });
    const mouse = game.page.mouse;
    const start = await controlCentre(game, 'Level 1', 'StartButton');
    await mouse.click(start.x, start.y);
    const click = await game.waitForEvent((e) => e.type === 'ui.click' && e.button === 'StartButton', { what: 'ui.click of StartButton' });
    const box = await game.canvasBox();
    const x0 = box.x + box.width / 2, y = box.y + box.height * 0.8;
    await mouse.move(x0, y);
    await mouse.down();
    for (let k = 1; k <= 8; ++k) {
      await mouse.move(x0 + 10 * k, y);
      await game.page.waitForTimeout(30);
    }
    await game.waitForGameTime(click.t + 1.5, { scene: 'Level 1' });
    await mouse.move(x0 - 60, y, { steps: 4 });
    await game.waitForGameTime(click.t + 2.5, { scene: 'Level 1' });
    await mouse.up();
    const pause = await controlCentre(game, 'Level 1', 'PauseButton');
    await mouse.click(pause.x, pause.y);
    await game.waitForEvent((e) => e.type === 'ui.click' && e.button === 'PauseButton', { what: 'ui.click of PauseButton' });
    await game.peekUntil('Module.convoy.paused', { what: 'the game paused' });
    const frames = await game.page.evaluate(() => { window.__smokeVisibility('hidden'); return Module.convoy.frames; });
    // The console lines of the last frames arrive after it.
    await game.page.waitForTimeout(1000);
    assert.equal(await game.peek('Module.convoy.frames'), frames, game.failure('frames played while the page was away').message);
    const text = await game.peek('Module.convoy.lastReplay()');
    assert.equal(typeof text, 'string', game.failure('Module.convoy.lastReplay() gave no replay').message);

    // Held on the corner, the paused game offers the same file.
    await mouse.move(box.x + 10, box.y + 10);
    await mouse.down();
    await game.page.waitForTimeout(1200);
    await mouse.up();
    assert.ok(await game.page.locator('#replay-link').isVisible(), game.failure('no replay link after a long press').message);
    const [download] = await Promise.all([game.page.waitForEvent('download'), game.page.locator('#replay-link').click()]);
    assert.equal(fs.readFileSync(await download.path(), 'utf8'), text, game.failure('the link\'s file is not the replay').message);

    const played = replayUnderNode(text, 'page-session');
    assert.equal(played.status, 0, `node's replay: ${played.stderr}`);
    const header = JSON.parse(text.slice(0, text.indexOf('\n')));
    const recorded = text.split('\n').filter((l) => l.startsWith('{"frame":')).length;
    t.diagnostic(`${recorded} frames recorded, ${game.trace.length} trace lines in the page, ${played.trace.length} under node`);
    const lines = text.split('\n').filter(Boolean).map((l) => JSON.parse(l));
    const dts = new Set(lines.filter((l) => 'frame' in l).map((l) => l.dt));
    assert.ok(dts.size > 1, `the page's frames were all ${[...dts]} s long: not a session of real frames`);
    assert.ok(lines.filter((l) => l.pointer && l.down).length >= 3, 'the replay holds no drag of the pointer');
    assert.equal(header.options.scene, 'Level 1');
    assert.deepEqual(played.trace, game.trace, game.failure('the replay\'s trace under node differs from the page\'s').message);

    // Kept in the browser's storage: the next page, recording nothing of itself, offers it.
    await game.waitForSavesKept();
    await game.goto(urlFor({ scene: 'Level 1', seed: 2, 'no-record': 1 }));
    await game.peekUntil('window.Module && Module.convoy && Module.convoy.dataReady', { what: 'the saves read back' });
    assert.equal(await game.peek('Module.convoy.lastReplay()'), text, game.failure('the kept replay is not the session\'s').message);
    assertClean(context, game);
  }));

test('a shared link\'s own parameters are ignored with one warning; a bad known one still stops the page', () =>
  inFreshContext(SMALL, async (context) => {
    const game = await GamePage.open(context, `${urlFor({ scene: 'Level 1', autoplay: 1, trace: 1 })}&utm_source=share&fbclid=IwAR0x`);
    await game.waitForGameTime(1, { scene: 'Level 1' });
    const warnings = game.lines.filter((l) => /ignoring page parameters/.test(l));
    assert.deepEqual(warnings, ['warning: warning: ignoring page parameters the game does not know: utm_source, fbclid'],
      game.failure('one console warning naming the ignored parameters').message);
    assertClean(context, game);

    const bad = await GamePage.open(context, urlFor({ seed: 'abc' }));
    const line = await bad.waitForLine(/--seed expects a whole number/, { what: 'the bad seed\'s error line' });
    assert.equal(line, 'error: convoy: --seed expects a whole number from 0 to 18446744073709551615, got "abc"');
    await bad.peekUntil('Module.convoy && Module.convoy.exitStatus === 2', { what: 'exit status 2' });
    const status = await bad.page.evaluate(() => document.getElementById('status').textContent);
    assert.match(status, /--seed expects a whole number/, 'the page shows the command line\'s line');
  }));

// Phones as they come, with their safe-area insets (CSS pixels): an iPhone-like 390 x 844 at
// ratio 3 (notch and home bar), an Android-like 360 x 800 at ratio 2 (status bar), and the
// first held sideways (the notch to the left, the home bar below).
const PHONES = [
  { name: 'phone-390x844', width: 390, height: 844, ratio: 3, insets: { top: 47, bottom: 34 } },
  { name: 'phone-360x800', width: 360, height: 800, ratio: 2, insets: { top: 24, bottom: 16 } },
  { name: 'phone-844x390', width: 844, height: 390, ratio: 3, insets: { left: 47, right: 47, bottom: 21 } },
];

for (const phone of PHONES) {
  test(`${phone.name} at ratio ${phone.ratio}: the buffer within the cap, the UI clear of the safe-area insets`, (t) =>
    inFreshContext({ width: phone.width, height: phone.height, deviceScaleFactor: phone.ratio }, async (context) => {
      await context.addInitScript(safeAreaScript(phone.insets));
      const game = await GamePage.open(context, urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1 }));
      await game.waitForGameTime(3, { scene: 'Level 1' });
      await game.waitForDrawnFrames(5);
      const box = await game.canvasBox();
      const ratio = box.bufferWidth / box.width;
      t.diagnostic(`canvas ${box.width}x${box.height} CSS px, buffer ${box.bufferWidth}x${box.bufferHeight} (ratio ${ratio.toFixed(3)})`);
      assert.ok(ratio <= 2.001 && box.bufferWidth * box.bufferHeight <= 2_000_000 * 1.001,
        game.failure(`buffer ${box.bufferWidth}x${box.bufferHeight} for ${box.width}x${box.height}`).message);
      assert.ok(Math.abs(ratio - Math.min(2, phone.ratio)) < 0.01, `ratio ${ratio}: the device's, capped at 2`);
      // The insets where they reach the canvas (a sideways phone's strip stands clear of the sides).
      const inset = await game.page.evaluate(() => Module.convoy.insets);
      const { top = 0, bottom = 0, left = 0, right = 0 } = phone.insets;
      const expected = {
        left: Math.max(0, left - box.x), right: Math.max(0, box.x + box.width - (phone.width - right)),
        top: Math.max(0, top - box.y), bottom: Math.max(0, box.y + box.height - (phone.height - bottom)),
      };
      for (const side of ['left', 'right', 'top', 'bottom'])
        assert.ok(Math.abs(inset[side] - expected[side]) < 0.5, game.failure(`insets ${JSON.stringify(inset)}, expected ${JSON.stringify(expected)}`).message);
      // The pause control and the score row lie inside the safe area, as the engine lays them out.
      const scene = loadScene(assetsDir, 'Level 1');
      for (const control of ['PauseButton', 'StartButton']) {
        const r = controlRect(scene, control, box.width, box.height, inset);
        assert.ok(r.y >= inset.top - 0.5 && r.y + r.height <= box.height - inset.bottom + 0.5 &&
          r.x >= inset.left - 0.5 && r.x + r.width <= box.width - inset.right + 0.5, `${control} at ${JSON.stringify(r)}`);
      }
      if (phone.width > phone.height) {
        assert.equal(await game.page.evaluate(() => getComputedStyle(document.getElementById('upright')).display), 'block',
          'the "turn your phone upright" hint shows sideways');
      } else {
        assert.equal(await game.page.evaluate(() => getComputedStyle(document.getElementById('upright')).display), 'none');
      }
      // The whole page as the player sees it, hint included.
      keepShot(await game.page.screenshot({ timeout: 30_000 }), `${phone.name}.png`);
      assertClean(context, game);
    }));
}

// Measured, not judged: the frame time of an autoplay "Level 1" on a 390 x 844 phone at ratio
// 3 (the game's frames over 5 s of the page's clock, after 3 s of play), into figures.json.
test('figures: the frame time at 390x844, ratio 3', (t) =>
  inFreshContext({ width: 390, height: 844, deviceScaleFactor: 3 }, async (context) => {
    const game = await GamePage.open(context, urlFor({ scene: 'Level 1', autoplay: 1, seed: 1, trace: 1 }));
    await game.waitForGameTime(3, { scene: 'Level 1' });
    const measured = await game.page.evaluate(async () => {
      const c = document.querySelector('canvas');
      const f0 = Module.convoy.frames, t0 = performance.now();
      await new Promise((r) => setTimeout(r, 5000));
      const frames = Module.convoy.frames - f0, ms = performance.now() - t0;
      return { frames, msPerFrame: ms / frames, buffer: `${c.width}x${c.height}` };
    });
    const file = path.join(outDir, 'figures.json');
    const figures = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
    figures.phoneFrame = { viewport: '390x844', deviceScaleFactor: 3, ...measured, msPerFrame: Number(measured.msPerFrame.toFixed(1)) };
    fs.writeFileSync(file, JSON.stringify(figures, null, 2) + '\n');
    t.diagnostic(`390x844 at ratio 3: buffer ${measured.buffer}, ${measured.msPerFrame.toFixed(1)} ms a frame (${measured.frames} frames in 5 s)`);
    assert.ok(measured.frames > 0, game.failure('no frame in 5 s').message);
    assertClean(context, game);
  }));

// A copy of the page's files on a server of its own; then a "new build" there (another id in
// sw.js, a marked index.html). The page open on the old build keeps getting the old files from
// the old cache, and the new worker fills its own cache meanwhile; once the old page is
// closed, the next visit gets the new build, whole (the marked page, with the network cut),
// and only its cache is left.
test('a new build replaces the offline copy once no page of the old one is open, never mixing the two', () =>
  inFreshContext(SMALL, async () => {
    const dir = fs.mkdtempSync(path.join(outDir, 'two-builds-'));
    for (const f of ['index.html', 'convoy.js', 'convoy.wasm', 'convoy.data', 'manifest.webmanifest', 'sw.js'])
      fs.copyFileSync(path.join(buildDir, f), path.join(dir, f));
    fs.cpSync(path.join(buildDir, 'icons'), path.join(dir, 'icons'), { recursive: true });
    const own = await serve(dir);
    const context = await newPhoneContext(browser, { ...SMALL, offline: true });
    contexts.push(context);
    const marked = (game) => game.page.evaluate(() => document.documentElement.innerHTML.includes('second build'));
    const waiting = (game) => game.page.evaluate(async () => !!(await navigator.serviceWorker.getRegistration())?.waiting);
    try {
      const url = urlFor({ scene: 'Test Scene', trace: 1 }, own.url);
      const old = await GamePage.open(context, url);
      await old.waitForDrawnFrames(1);
      const first = (await offlineCopy(old)).names;
      assert.equal(first.length, 1, `caches after the first visit: ${first}`);
      await old.reload();
      await old.waitForDrawnFrames(1);
      assert.ok(await old.page.evaluate(() => !!navigator.serviceWorker.controller), 'the first build\'s worker serves the page');

      fs.writeFileSync(path.join(dir, 'sw.js'), fs.readFileSync(path.join(dir, 'sw.js'), 'utf8')
        .replace(/const CONVOY_BUILD = '[0-9a-f]+'/, "const CONVOY_BUILD = 'second'"));
      fs.writeFileSync(path.join(dir, 'index.html'),
        fs.readFileSync(path.join(dir, 'index.html'), 'utf8').replace('</body>', '<!-- second build -->\n</body>'));
      // The reload finds the new worker, which waits while the old page lives: the page is
      // the first build's still.
      await old.reload();
      await old.waitForDrawnFrames(1);
      for (let i = 0; i < 200 && !(await waiting(old)); ++i) await new Promise((r) => setTimeout(r, 50));
      assert.ok(await waiting(old), old.failure('no second worker waiting').message);
      assert.equal(await marked(old), false, old.failure('the old page got the new build\'s page').message);
      assert.deepEqual((await offlineCopy(old)).names, [...first, 'convoy-second'].sort(), 'the new build\'s cache beside the old');
      await old.page.close();

      // With no page of the old build left, the new worker takes over and drops the old cache.
      await own.close();
      await context.setOffline(true);
      let next = null;
      for (let i = 0; i < 20 && !(next && (await marked(next))); ++i) {
        await next?.page.close();
        await new Promise((r) => setTimeout(r, 250));
        next = await GamePage.open(context, url);
      }
      await next.waitForDrawnFrames(1);
      assert.equal(await marked(next), true, next.failure('the next visit did not get the new build').message);
      assert.deepEqual((await offlineCopy(next)).names, ['convoy-second'], 'only the new build\'s cache is left');
      assertClean(context, next);
    } finally {
      await context.close().catch(() => {});
      await own.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }));
