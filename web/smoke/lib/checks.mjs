// What the checks of both browsers share: where the build and its page are, the page's
// address, the checks every page is held to, and reading the game's trace and controls.
// Settings: WEB_BUILD_DIR, ASSETS_DIR, SMOKE_PAGE (the page's file name).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { controlRect, loadScene } from './layout.mjs';
import { colourStats, decodePng } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..', '..');
export const buildDir = path.resolve(process.env.WEB_BUILD_DIR ?? path.join(repo, 'build-web'));
export const assetsDir = path.resolve(process.env.ASSETS_DIR ?? path.join(repo, 'assets'));
export const outDir = path.join(buildDir, 'smoke');

// The page's file: SMOKE_PAGE, else index.html, else the one .html the build holds.
export function pageFile() {
  if (process.env.SMOKE_PAGE) return process.env.SMOKE_PAGE;
  if (fs.existsSync(path.join(buildDir, 'index.html'))) return 'index.html';
  const pages = fs.existsSync(buildDir) ? fs.readdirSync(buildDir).filter((f) => f.endsWith('.html')) : [];
  if (pages.length === 1) return pages[0];
  throw new Error(`no page in ${buildDir} (found ${pages.length} .html files): run make web-build`);
}

// The page's address on a server at `base`, with the game's options as its query.
export function pageUrl(base, page, params) {
  const q = new URLSearchParams(params).toString().replace(/\+/g, '%20');
  return base + page + (q ? '?' + q : '');
}

// Every page: nothing fetched from off this machine, no uncaught error, every trace line
// JSON. `holder` keeps the refused requests: the page's context, or the page itself.
export function assertClean(holder, game) {
  assert.deepEqual(holder.refusedRequests, [], game.failure('the page asked for something off this machine').message);
  assert.deepEqual(game.pageErrors, [], game.failure('the page threw').message);
  assert.deepEqual(game.badTrace, [], game.failure('trace lines that are not JSON objects').message);
}

export function playerPositions(game, from = 0) {
  return game.events((e) => e.type === 'wheels.attitude' && e.object === 'PlayerCar' && Array.isArray(e.position), from);
}

export function counterWrites(game, from = 0) {
  return game.events((e) => e.type === 'store.set' && e.key === 'levelOneCounter', from).map((e) => e.value);
}

// A PNG kept in the smoke folder, with its colours counted.
export function keepShot(png, name) {
  const file = path.join(outDir, name);
  fs.writeFileSync(file, png);
  const img = decodePng(png);
  return { file, img, ...colourStats(img) };
}

export function assertDrawn(shot, game, scene) {
  const why = `${scene}: ${shot.colours} colours, the commonest on ${(shot.topShare * 100).toFixed(0)}% of the ` +
    `${shot.img.width}x${shot.img.height} shot ${shot.file}`;
  assert.ok(shot.colours >= 300, game.failure(`${why}: expected hundreds of colours`).message);
  assert.ok(shot.topShare < 0.8, game.failure(`${why}: one colour fills the picture`).message);
}

// Taps go where the scene file puts the control, scaled to the canvas as it stands on the page.
export async function controlCentre(game, sceneName, control) {
  const box = await game.canvasBox();
  const r = controlRect(loadScene(assetsDir, sceneName), control, box.bufferWidth, box.bufferHeight);
  return {
    x: box.x + (r.centre.x * box.width) / box.bufferWidth,
    y: box.y + (r.centre.y * box.height) / box.bufferHeight,
  };
}

// --- checks both browsers run, on a page each opened its own way ------------------------------

// An autoplay "Level 1" on a fresh store: its first entry saves levelOneCounter 2, and it
// reaches a level.end with five scores after its whole course. Returns that line.
export async function playLevelOneToItsEnd(game, t) {
  await game.waitForEvent((e) => e.type === 'store.set' && e.key === 'levelOneCounter', { what: 'store.set of levelOneCounter' });
  assert.deepEqual(counterWrites(game), [2], game.failure('a fresh store enters "Level 1" for the first time').message);
  const end = await game.waitForEvent((e) => e.type === 'level.end', { what: 'level.end', timeoutMs: 300_000 });
  assert.equal(end.scene, 'Level 1');
  assert.ok(end.t > 60, game.failure(`level.end at t = ${end.t}: the level should last its whole course`).message);
  assert.ok(Array.isArray(end.scores) && end.scores.length === 5, game.failure('level.end without five scores').message);
  t.diagnostic(`level.end at t = ${end.t.toFixed(1)} s, frame ${end.frame}, scores ${end.scores.join(' ')}`);
  return end;
}

// After playLevelOneToItsEnd: once the last copy to IndexedDB is done, a reload in the same
// profile reads the counter back as 2 and saves 3.
export async function assertSaveOutlastsReload(game) {
  await game.waitForSavesKept();
  const before = game.trace.length;
  await game.reload();
  await game.waitForEvent((e) => e.type === 'store.set' && e.key === 'levelOneCounter',
    { what: 'store.set of levelOneCounter after the reload', from: before });
  assert.deepEqual(counterWrites(game, before), [3],
    game.failure('after a reload the saved counter reads 2 and the entry saves 3').message);
}

// `drive(dx)` plays "Level 1" with a touch held dx pixels right of where it went down and
// returns { dx: how far the car went along x, game }. Natively the joystick held right ([1, 0])
// turns the car from +z towards +x; 120 px is over twice the joystick's radius on a small
// screen: the stick held fully over.
export async function assertTouchSteers(t, drive) {
  const straight = await drive(0);
  const right = await drive(120);
  const left = await drive(-120);
  const summary = `x travelled: no touch ${straight.dx.toFixed(2)}, drag right ${right.dx.toFixed(2)}, drag left ${left.dx.toFixed(2)}`;
  t.diagnostic(summary);
  assert.ok(right.dx > straight.dx + 4, right.game.failure(`${summary}: a drag right should steer right`).message);
  assert.ok(left.dx < straight.dx - 4, left.game.failure(`${summary}: a drag left should steer left`).message);
}

// The page's worker once it is active, and the build's caches then: { names, files } (the
// paths kept in the first).
export function offlineCopy(game) {
  return game.page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const names = (await caches.keys()).filter((k) => k.startsWith('convoy-')).sort();
    const files = names.length ? (await (await caches.open(names[0])).keys()).map((r) => new URL(r.url).pathname) : [];
    return { names, files };
  });
}

// A first visit of "Level 1" on a server of its own: the page's worker, once active, has the
// build in one cache named by the build's id. Then `cutNetwork` (closing the server and
// taking the browser offline) and a reload: the worker serves the page, the game starts and
// the car drives.
export async function assertStartsOffline(game, cutNetwork) {
  await game.waitForGameTime(1, { scene: 'Level 1' });
  const kept = await offlineCopy(game);
  const build = /const CONVOY_BUILD = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(buildDir, 'sw.js'), 'utf8'))?.[1];
  assert.deepEqual(kept.names, [`convoy-${build}`], game.failure(`caches ${JSON.stringify(kept)}`).message);
  for (const f of ['/', '/index.html', '/convoy.js', '/convoy.wasm', '/convoy.data', '/manifest.webmanifest'])
    assert.ok(kept.files.includes(f), game.failure(`${f} is not kept: ${kept.files.join(' ')}`).message);

  await cutNetwork();
  const before = game.trace.length;
  await game.reload();
  assert.ok(await game.page.evaluate(() => !!navigator.serviceWorker.controller), game.failure('the worker does not serve the page').message);
  await game.waitForEvent((e) => e.type === 'scene.load' && e.name === 'Level 1', { what: 'scene.load offline', from: before });
  await game.waitForGameTime(3, { scene: 'Level 1', from: before });
  assert.ok(playerPositions(game, before).length >= 2, game.failure('the car does not move offline').message);
}

// One run of "Level 1" opened with fixed frames: the start control tapped, then a touch held
// `dx` pixels right of where it went down, low on the canvas (the joystick floats to where a
// finger lands), for 2.5 s of game time. `touch(type, x, y)` sends one touch ("start",
// "move", "end") as the browser's driver can. Returns { dx: how far the car went along x, game }.
export async function driveLevelOne(game, dx, touch) {
  await game.waitForEvent((e) => e.type === 'scene.load' && e.name === 'Level 1', { what: 'scene.load of "Level 1"' });
  await game.waitForDrawnFrames(3);
  await game.waitForGameTime(0.5, { scene: 'Level 1' });
  const start = await controlCentre(game, 'Level 1', 'StartButton');
  await game.page.touchscreen.tap(start.x, start.y);
  const click = await game.waitForEvent((e) => e.type === 'ui.click' && e.button === 'StartButton', { what: 'ui.click of StartButton' });
  const from = game.trace.length;
  const box = await game.canvasBox();
  const x0 = box.x + box.width / 2, y = box.y + box.height * 0.8;
  if (dx) {
    await touch('start', x0, y);
    for (let k = 1; k <= 6; ++k) {
      await touch('move', x0 + (dx * k) / 6, y);
      await new Promise((r) => setTimeout(r, 16));
    }
  }
  await game.waitForGameTime(click.t + 2.5, { scene: 'Level 1', from });
  if (dx) await touch('end', x0, y);
  const track = playerPositions(game, from);
  assert.ok(track.length >= 2, game.failure(`only ${track.length} PlayerCar positions while driving`).message);
  return { dx: track.at(-1).position[0] - track[0].position[0], game };
}

// A replay's text played back by the browser build under node (`convoy.js --replay`, files in
// the smoke folder named after `name`). Returns { status, stderr, trace: the parsed lines }.
export function replayUnderNode(text, name) {
  const replay = path.join(outDir, `${name}.replay`), trace = path.join(outDir, `${name}.trace.jsonl`);
  fs.writeFileSync(replay, text);
  fs.rmSync(trace, { force: true });
  const run = spawnSync(process.execPath, ['--no-experimental-fetch', path.join(buildDir, 'convoy.js'),
    '--replay', replay, '--trace', trace], { cwd: outDir, encoding: 'utf8', timeout: 300_000 });
  const lines = fs.existsSync(trace) ? fs.readFileSync(trace, 'utf8').split('\n').filter(Boolean) : [];
  return { status: run.status, stderr: `${run.stderr ?? ''}${run.error ? run.error.message : ''}`, trace: lines.map((l) => JSON.parse(l)) };
}
