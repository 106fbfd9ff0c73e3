// The smoke test's own helpers, without a browser: the loopback file server (MIME types,
// nothing outside its folder), the PNG reader against rows written with every filter, the
// control placement against positions worked out by hand from the engine's rules, and the
// WAVE reader against files written here.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { controlRect } from './lib/layout.mjs';
import { colourStats, decodePng } from './lib/png.mjs';
import { serve } from './lib/server.mjs';
import { wavSeconds } from './lib/wav.mjs';

function get(url, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

// Raw paths, as a hostile client would send them (no normalisation by the URL class).
function getRaw(port, rawPath) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: rawPath, method: 'GET' }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    req.end();
  });
}

test('the file server gives each kind its MIME type and nothing outside its folder', async () => {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'smoke-serve-'));
  const root = path.join(top, 'site');
  fs.mkdirSync(path.join(root, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(top, 'secret.txt'), 'not for the page');
  const files = { 'index.html': 'text/html', 'game.js': 'text/javascript', 'game.wasm': 'application/wasm',
    'game.data': 'application/octet-stream', 'sub/a b.json': 'application/json' };
  for (const f of Object.keys(files)) fs.writeFileSync(path.join(root, f), 'x' + f);
  const server = await serve(root);
  try {
    assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    for (const [f, type] of Object.entries(files)) {
      const r = await get(server.url + f.split('/').map(encodeURIComponent).join('/'));
      assert.equal(r.status, 200, f);
      assert.equal(r.type.split(';')[0], type, f);
      assert.equal(r.body.toString(), 'x' + f);
    }
    assert.equal((await get(server.url)).body.toString(), 'xindex.html', 'a folder serves its index.html');
    const port = new URL(server.url).port;
    for (const p of ['/../secret.txt', '/%2e%2e/secret.txt', '/sub/..%2f..%2fsecret.txt', '/..%5csecret.txt',
      '/%00index.html', '/%zz', '/sub', '/missing.js'])
      assert.equal(await getRaw(port, p), 404, p);
    assert.equal((await get(server.url + 'index.html', 'POST')).status, 405);
    assert.deepEqual([...server.served.keys()].map((f) => path.relative(root, f)).sort(),
      ['game.data', 'game.js', 'game.wasm', 'index.html', 'sub/a b.json']);
  } finally {
    await server.close();
    fs.rmSync(top, { recursive: true, force: true });
  }
});

// A PNG of the given pixels with row k written with filter k % 5.
function encodePng(width, height, channels, pixels) {
  const stride = width * channels;
  const rows = [];
  for (let y = 0; y < height; ++y) {
    const filter = y % 5;
    const row = pixels.subarray(y * stride, (y + 1) * stride);
    const prev = y ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    const line = Buffer.alloc(stride + 1);
    line[0] = filter;
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? row[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[i + 1] = (row[i] - pred) & 0xff;
    }
    rows.push(line);
  }
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    return Buffer.concat([len, Buffer.from(type, 'latin1'), data, Buffer.alloc(4)]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = channels === 4 ? 6 : 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

test('the PNG reader undoes every row filter and counts colours', () => {
  for (const channels of [3, 4]) {
    const width = 7, height = 11;
    const pixels = Buffer.alloc(width * height * channels);
    let seed = 12345;
    for (let i = 0; i < pixels.length; ++i) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      pixels[i] = seed >>> 24;
    }
    const img = decodePng(encodePng(width, height, channels, pixels));
    assert.equal(img.width, width);
    assert.equal(img.height, height);
    assert.ok(img.data.equals(pixels), `${channels} channels`);
  }
  const two = Buffer.from([255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255]);
  assert.deepEqual(colourStats(decodePng(encodePng(2, 2, 3, two))), { colours: 2, topShare: 0.75 });
  assert.throws(() => decodePng(Buffer.from('GIF89a')), /not a PNG/);
});

test('controls are placed as the engine places them', () => {
  const scene = {
    name: 'S',
    objects: [{ name: 'Canvas', components: [{ type: 'Canvas', fields: { referenceResolution: [1080, 1920], matchWidthOrHeight: 0.5 } }],
      children: [
        { name: 'Bottom', components: [{ type: 'RectTransform', fields: { anchorMin: [0.5, 0], anchorMax: [0.5, 0], pivot: [0.5, 0.5], sizeDelta: [620, 150], anchoredPosition: [0, 420] } }] },
        { name: 'Middle', components: [{ type: 'RectTransform', fields: { anchorMin: [0.5, 0.5], anchorMax: [0.5, 0.5], pivot: [0.5, 0.5], sizeDelta: [520, 140], anchoredPosition: [0, -300] } }] },
        { name: 'Band', components: [{ type: 'RectTransform', fields: { anchorMin: [0, 1], anchorMax: [1, 1], pivot: [0, 1], sizeDelta: [0, 200], anchoredPosition: [0, 0] } }],
          children: [{ name: 'Inner', components: [{ type: 'RectTransform', fields: { anchorMin: [0, 0], anchorMax: [0.5, 1], pivot: [0.5, 0.5], sizeDelta: [-40, -40], anchoredPosition: [20, 0] } }] }] },
      ] }],
  };
  // 540 x 960 is half the reference either way: scale 0.5.
  assert.deepEqual(controlRect(scene, 'Bottom', 540, 960), { x: 115, y: 712.5, width: 310, height: 75, centre: { x: 270, y: 750 } });
  assert.deepEqual(controlRect(scene, 'Middle', 540, 960), { x: 140, y: 595, width: 260, height: 70, centre: { x: 270, y: 630 } });
  assert.deepEqual(controlRect(scene, 'Inner', 540, 960), { x: 20, y: 10, width: 250, height: 80, centre: { x: 145, y: 50 } });
  // 1080 x 960: the scale is the geometric mean, sqrt(1 * 0.5).
  const s = Math.SQRT1_2;
  const r = controlRect(scene, 'Bottom', 1080, 960);
  assert.ok(Math.abs(r.centre.x - 540) < 1e-9 && Math.abs(r.centre.y - (960 - 420 * s)) < 1e-9, JSON.stringify(r));
  // Inside safe-area insets: a 600 x 1040 screen less 30 px each side, 50 on top and 30 below
  // is 540 x 960 again, moved 30 right and 50 down.
  const insets = { left: 30, right: 30, top: 50, bottom: 30 };
  assert.deepEqual(controlRect(scene, 'Bottom', 600, 1040, insets), { x: 145, y: 762.5, width: 310, height: 75, centre: { x: 300, y: 800 } });
  assert.deepEqual(controlRect(scene, 'Inner', 600, 1040, insets), { x: 50, y: 60, width: 250, height: 80, centre: { x: 175, y: 100 } });
  assert.throws(() => controlRect(scene, 'Nothing', 540, 960), /no object "Nothing"/);
});

// A WAVE file: the chunks given, in order, after the RIFF header.
function wave(chunks) {
  const parts = chunks.map(([type, data]) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, 'latin1');
    head.writeUInt32LE(data.length, 4);
    return Buffer.concat([head, data, Buffer.alloc(data.length & 1)]);
  });
  const body = Buffer.concat(parts);
  const head = Buffer.alloc(12);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(body.length + 4, 4);
  head.write('WAVE', 8, 'latin1');
  return Buffer.concat([head, body]);
}

function fmt(channels, rate, bits) {
  const f = Buffer.alloc(16);
  f.writeUInt16LE(1, 0);
  f.writeUInt16LE(channels, 2);
  f.writeUInt32LE(rate, 4);
  f.writeUInt32LE((rate * channels * bits) / 8, 8);
  f.writeUInt16LE((channels * bits) / 8, 12);
  f.writeUInt16LE(bits, 14);
  return f;
}

test('the WAVE reader gives the sound\'s length in seconds', () => {
  const cases = [
    { name: 'mono 16-bit', chunks: [['fmt ', fmt(1, 22050, 16)], ['data', Buffer.alloc(2 * 3307)]], seconds: 3307 / 22050 },
    { name: 'stereo 8-bit', chunks: [['fmt ', fmt(2, 8000, 8)], ['data', Buffer.alloc(2 * 4000)]], seconds: 0.5 },
    // An odd-sized chunk before the data is padded to an even length.
    { name: 'a list chunk first', chunks: [['fmt ', fmt(1, 44100, 16)], ['LIST', Buffer.alloc(5)], ['data', Buffer.alloc(2 * 44100)]], seconds: 1 },
  ];
  for (const c of cases) assert.equal(wavSeconds(wave(c.chunks)), c.seconds, c.name);
  assert.throws(() => wavSeconds(Buffer.from('RIFF\0\0\0\0AVI ')), /not a WAVE/);
  assert.throws(() => wavSeconds(wave([['data', Buffer.alloc(4)]])), /before its fmt/);
  assert.throws(() => wavSeconds(wave([['fmt ', fmt(1, 8000, 8)]])), /without a data chunk/);
});
