// What the checks of both browsers share: where the build and its page are, the page's
// address, the checks every page is held to, and reading the game's trace and controls.
// Settings: WEB_BUILD_DIR, ASSETS_DIR, SMOKE_PAGE (the page's file name).
import assert from 'node:assert/strict';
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
