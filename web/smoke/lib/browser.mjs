// The browsers of the smoke test: headless Chromium (Debian's, CHROMIUM=... or `chromium` on
// PATH) driven by playwright-core, WebGL2 on SwiftShader, nothing but loopback; Firefox in
// lib/firefox.mjs. GamePage works on a page of either driver: it keeps every console line of
// one page, reads the game's "trace {json}" lines as they come, and times the first frame
// that drew something from the navigation's start (an init script wraps WebGL2's draw calls,
// so the figure does not depend on any marker of the page's own).
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

// The browser program: the setting's path (CHROMIUM=..., FIREFOX=...), else the first of
// `names` on PATH.
export function findBrowser(setting, names) {
  const given = process.env[setting];
  if (given) {
    if (!fs.existsSync(given)) throw new Error(`${setting}=${given}: no such file`);
    return given;
  }
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const p = path.join(dir || '.', name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {
        /* next */
      }
    }
  }
  throw new Error(`no ${names[0]} on PATH (scripts/setup.sh web installs Debian's), or set ${setting}=/path/to/${names[0]}`);
}

export const findChromium = () => findBrowser('CHROMIUM', ['chromium', 'chromium-browser']);

// SwiftShader through ANGLE gives WebGL2 with no GPU; the rest keeps the browser quiet and local.
export const CHROMIUM_ARGS = [
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--ignore-gpu-blocklist',
  '--disable-quic',
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-domain-reliability',
  '--disable-breakpad',
  '--metrics-recording-only',
  '--no-pings',
  '--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,AutofillServerCommunication',
  // A phone's rule, pinned: sound waits for the player's first activation of the page.
  '--autoplay-policy=document-user-activation-required',
];

export async function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Only as root does Chromium need its sandbox off (playwright then passes --no-sandbox).
    chromiumSandbox: process.getuid?.() !== 0,
    args: CHROMIUM_ARGS,
    timeout: 60_000,
  });
}

// A context shaped like a phone held upright; its IndexedDB lives as long as the context.
// Service workers are kept out unless `offline` asks for them: the page's worker would fetch
// every file a second time.
export async function newPhoneContext(browser, { width = 540, height = 960, deviceScaleFactor = 1, offline = false } = {}) {
  const context = await browser.newContext({
    viewport: { width, height },
    deviceScaleFactor,
    hasTouch: true,
    isMobile: false,
    serviceWorkers: offline ? 'allow' : 'block',
  });
  await context.addInitScript(FRAME_PROBE);
  // Loopback only: anything else the page asks for is refused, and remembered as a failure.
  const refused = [];
  await context.route((url) => !/^https?:\/\/127\.0\.0\.1(:\d+)?\//.test(url.href) && !/^(data|blob):/.test(url.href),
    (route) => {
      refused.push(route.request().url());
      return route.abort('blockedbyclient');
    });
  context.refusedRequests = refused;
  return context;
}

// Runs in the page before its own scripts. performance.now() counts from the navigation's start.
export const FRAME_PROBE = `(() => {
  const probe = { firstDraw: 0, firstFrame: 0, frames: 0 };
  Object.defineProperty(window, '__smokeProbe', { value: probe });
  const counting = () => { probe.frames += 1; requestAnimationFrame(counting); };
  const proto = window.WebGL2RenderingContext && WebGL2RenderingContext.prototype;
  if (!proto) return;
  for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced', 'drawRangeElements']) {
    const real = proto[name];
    if (typeof real !== 'function') continue;
    proto[name] = function (...args) {
      if (!probe.firstDraw) {
        probe.firstDraw = performance.now();
        // The frame that holds the first draw is shown once its callback returns: the next
        // animation frame starts after that.
        requestAnimationFrame(() => { probe.firstFrame = performance.now(); requestAnimationFrame(counting); });
      }
      return real.apply(this, args);
    };
  }
})();`;

// For the sound check, run in the page before its own scripts, in window.__smokeAudio: every
// Web Audio buffer source started (its clip's length, when it was due, the audio clock when
// it ended), every resume() asked of a context (and whether the page had a user activation
// then), and each change of state of a context that started a source (with the number of
// sources started by then). The audio clock runs only while its context does, so a source
// that ended at or after its due time plus its length was played through to the end.
export const SOUND_PROBE = `(() => {
  const audio = { sounds: [], resumes: [], changes: [] };
  Object.defineProperty(window, '__smokeAudio', { value: audio });
  if (!window.AudioContext || !window.AudioBufferSourceNode) return;
  const activation = () => (navigator.userActivation ? navigator.userActivation.isActive : null);
  const resume = AudioContext.prototype.resume;
  AudioContext.prototype.resume = function (...args) {
    audio.resumes.push({ activation: activation(), state: this.state, sounds: audio.sounds.length });
    return resume.apply(this, args);
  };
  const watched = new WeakSet();
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    const ctx = this.context;
    if (!watched.has(ctx)) {
      watched.add(ctx);
      ctx.addEventListener('statechange', () => audio.changes.push({ state: ctx.state, sounds: audio.sounds.length }));
    }
    const s = { length: this.buffer ? this.buffer.duration : 0, rate: this.playbackRate.value,
      due: Math.max(when || 0, ctx.currentTime), stateAtStart: ctx.state, endedAt: null };
    audio.sounds.push(s);
    this.addEventListener('ended', () => { s.endedAt = ctx.currentTime; });
    return start.call(this, when, ...rest);
  };
})();`;

export class GamePage {
  constructor(page) {
    this.page = page;
    this.lines = []; // every console line and page error, as "kind: text"
    this.lineTimes = []; // Date.now() when each line arrived
    this.trace = []; // parsed trace lines
    this.badTrace = []; // lines prefixed "trace " that were not JSON objects
    this.pageErrors = [];
    this.waiters = new Set();
    page.on('console', (msg) => this.#onLine(msg.type(), msg.text()));
    page.on('pageerror', (err) => {
      this.pageErrors.push(String(err?.stack ?? err));
      this.#onLine('pageerror', String(err?.message ?? err));
    });
    page.on('crash', () => this.#onLine('crash', 'the page crashed'));
    page.on('requestfailed', (req) => this.#onLine('requestfailed', `${req.url()} ${req.failure()?.errorText ?? ''}`));
  }

  static async open(context, url) {
    const page = await context.newPage();
    const game = new GamePage(page);
    await game.goto(url);
    return game;
  }

  async goto(url) {
    this.#onLine('smoke', 'open ' + url);
    await this.page.goto(url, { waitUntil: 'load', timeout: 60_000 });
  }

  async reload() {
    this.#onLine('smoke', 'reload');
    await this.page.reload({ waitUntil: 'load', timeout: 60_000 });
  }

  #onLine(kind, text) {
    this.lines.push(`${kind}: ${text}`);
    this.lineTimes.push(Date.now());
    if (text.startsWith('trace ')) {
      try {
        const event = JSON.parse(text.slice(6));
        if (event && typeof event === 'object' && !Array.isArray(event)) this.trace.push(event);
        else this.badTrace.push(text);
      } catch {
        this.badTrace.push(text);
      }
    }
    for (const w of this.waiters) w();
  }

  // Trace events so far (from index `from`) that satisfy pred.
  events(pred, from = 0) {
    return this.trace.slice(from).filter(pred);
  }

  // Resolves with the first trace event at or after index `from` that satisfies pred; fails
  // after timeoutMs with the page's console lines.
  waitForEvent(pred, { what, timeoutMs = 60_000, from = 0 } = {}) {
    const found = () => this.trace.slice(from).find(pred);
    const now = found();
    if (now) return Promise.resolve(now);
    return new Promise((resolve, reject) => {
      const check = () => {
        if (this.pageErrors.length) return finish(() => reject(this.failure(`page error while waiting for ${what}`)));
        const e = found();
        if (e) finish(() => resolve(e));
      };
      const timer = setTimeout(
        () => finish(() => reject(this.failure(`no ${what} within ${Math.round(timeoutMs / 1000)} s`))),
        timeoutMs);
      const finish = (fn) => {
        clearTimeout(timer);
        this.waiters.delete(check);
        fn();
      };
      this.waiters.add(check);
    });
  }

  // Resolves with the first console line ("kind: text") that matches re; fails after timeoutMs.
  waitForLine(re, { what, timeoutMs = 60_000 } = {}) {
    const found = () => this.lines.find((l) => re.test(l));
    const now = found();
    if (now) return Promise.resolve(now);
    return new Promise((resolve, reject) => {
      const check = () => {
        const l = found();
        if (l) finish(() => resolve(l));
      };
      const timer = setTimeout(
        () => finish(() => reject(this.failure(`no ${what ?? re} within ${Math.round(timeoutMs / 1000)} s`))),
        timeoutMs);
      const finish = (fn) => {
        clearTimeout(timer);
        this.waiters.delete(check);
        fn();
      };
      this.waiters.add(check);
    });
  }

  // Waits until the scene's clock (the trace's t, in game seconds) has reached `seconds`.
  waitForGameTime(seconds, { what, timeoutMs = 60_000, scene, from = 0 } = {}) {
    return this.waitForEvent((e) => (!scene || e.scene === scene) && typeof e.t === 'number' && e.t >= seconds,
      { what: what ?? `a trace line at t >= ${seconds} s`, timeoutMs, from });
  }

  // The value of a page expression, read without a user gesture (playwright's own evaluate
  // passes one, which would let the page's sound start by itself; puppeteer's gives none).
  async peek(expression) {
    if (typeof this.page.context !== 'function') return this.page.evaluate(expression);
    this.cdp ??= await this.page.context().newCDPSession(this.page);
    const { result, exceptionDetails } = await this.cdp.send('Runtime.evaluate', { expression, returnByValue: true });
    if (exceptionDetails) throw this.failure(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  // Polls peek(expression) until it is truthy and returns that value; fails after timeoutMs.
  async peekUntil(expression, { what, timeoutMs = 60_000 } = {}) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.peek(expression);
      if (value) return value;
      if (this.pageErrors.length) throw this.failure(`page error while waiting for ${what ?? expression}`);
      if (Date.now() > end) throw this.failure(`no ${what ?? expression} within ${Math.round(timeoutMs / 1000)} s`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  async probe() {
    return this.page.evaluate(() => ({ ...window.__smokeProbe }));
  }

  // Milliseconds from the navigation's start to the arrival of the first line matching re.
  async lineTime(re) {
    const at = this.lines.findIndex((l) => re.test(l));
    if (at < 0) return null;
    const origin = await this.page.evaluate(() => performance.timeOrigin);
    return this.lineTimes[at] - origin;
  }

  // Waits until the page has no copy of the saves to IndexedDB under way.
  async waitForSavesKept(timeoutMs = 30_000) {
    await this.peekUntil('window.Module && Module.convoy && Module.convoy.saves >= 1 && !Module.convoy.saving',
      { what: 'the saves copied to IndexedDB', timeoutMs });
  }

  // Waits for `count` animation frames after the first frame that drew.
  async waitForDrawnFrames(count, timeoutMs = 60_000) {
    await this.peekUntil(`window.__smokeProbe && window.__smokeProbe.firstFrame > 0 && window.__smokeProbe.frames >= ${count}`,
      { what: `${count} drawn frames`, timeoutMs });
  }

  // The viewport's size in CSS pixels.
  viewport() {
    return typeof this.page.viewportSize === 'function' ? this.page.viewportSize() : this.page.viewport();
  }

  // The canvas's box on the page (CSS pixels) and its drawing-buffer size.
  async canvasBox() {
    const box = await this.page.evaluate(() => {
      const c = document.querySelector('canvas');
      const r = c && c.getBoundingClientRect();
      return r && r.width > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height, bufferWidth: c.width, bufferHeight: c.height } : null;
    });
    if (!box) throw this.failure('the page has no visible canvas');
    return box;
  }

  tail(n = 80) {
    const lines = this.lines.slice(-n);
    const skipped = this.lines.length - lines.length;
    return (skipped > 0 ? `  ... ${skipped} earlier lines\n` : '') + lines.map((l) => '  ' + l).join('\n');
  }

  failure(message) {
    const errors = this.pageErrors.length ? `\npage errors:\n${this.pageErrors.map((e) => '  ' + e).join('\n')}` : '';
    return new Error(`${message}${errors}\nconsole of the page:\n${this.tail()}`);
  }
}

// Lets a test put the page away and back (window.__smokeVisibility('hidden' | 'visible')):
// what the page reads of its visibility, with the event a browser sends. A headless browser
// never hides a page by itself, and its animation frames go on, so the page's own rule (no
// game frame while hidden) is what keeps the game still.
export const VISIBILITY_SWITCH = `(() => {
  let state = 'visible';
  Object.defineProperty(Document.prototype, 'visibilityState', { get: () => state, configurable: true });
  Object.defineProperty(Document.prototype, 'hidden', { get: () => state === 'hidden', configurable: true });
  window.__smokeVisibility = (s) => { state = s; document.dispatchEvent(new Event('visibilitychange')); };
})();`;

// navigator.vibrate and navigator.wakeLock as a phone has them, recording what the page asks
// in window.__smokeHand: vibrations (each request's milliseconds) and the wake lock's
// requests and releases in order ("request", "release").
export const HAND_PROBE = `(() => {
  const hand = { vibrations: [], wakeLock: [] };
  Object.defineProperty(window, '__smokeHand', { value: hand });
  Object.defineProperty(Navigator.prototype, 'vibrate', { configurable: true,
    value: function (pattern) { hand.vibrations.push(pattern); return true; } });
  const lock = { request: (type) => {
    hand.wakeLock.push('request');
    const sentinel = new EventTarget();
    sentinel.type = type;
    sentinel.released = false;
    sentinel.release = () => {
      if (!sentinel.released) {
        sentinel.released = true;
        hand.wakeLock.push('release');
        sentinel.dispatchEvent(new Event('release'));
      }
      return Promise.resolve();
    };
    return Promise.resolve(sentinel);
  } };
  Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => lock });
})();`;

// A phone's safe-area insets in CSS pixels, as the page reads them (its --safe-* properties
// stand for env(safe-area-inset-*), which a desktop browser gives as 0).
export function safeAreaScript({ top = 0, right = 0, bottom = 0, left = 0 }) {
  return `(() => {
    const set = () => {
      const s = document.documentElement.style;
      s.setProperty('--safe-top', '${top}px');
      s.setProperty('--safe-right', '${right}px');
      s.setProperty('--safe-bottom', '${bottom}px');
      s.setProperty('--safe-left', '${left}px');
    };
    // Init scripts run before the document has its root element.
    if (document.documentElement) set();
    else new MutationObserver((_, seen) => { if (document.documentElement) { set(); seen.disconnect(); } })
      .observe(document, { childList: true });
  })();`;
}
