// Firefox for the smoke test: Debian's firefox-esr (FIREFOX=... or `firefox-esr`/`firefox` on
// PATH) driven over WebDriver BiDi by puppeteer-core, which downloads no browser. Headless
// Firefox has no WebGL here, so it runs in a window on the display it is given (make
// web-smoke-run gives it Xvfb), drawing WebGL2 on Mesa's llvmpipe. Touch events are switched
// on (a desktop Firefox offers them only with a touch screen), so touches reach the game as on
// a phone. Each check gets its own browser context: a fresh profile's storage, IndexedDB and
// service workers included. The page may reach 127.0.0.1 only.
import puppeteer from 'puppeteer-core';

import { FRAME_PROBE, GamePage, findBrowser } from './browser.mjs';

export const findFirefox = () => findBrowser('FIREFOX', ['firefox-esr', 'firefox']);

export async function launchFirefox() {
  if (!process.env.DISPLAY) throw new Error('Firefox needs a display for WebGL: run under xvfb-run (make web-smoke-run does)');
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: findFirefox(),
    headless: false,
    protocolTimeout: 120_000,
    timeout: 60_000,
    extraPrefsFirefox: {
      'dom.w3c_touch_events.enabled': 1,
      'webgl.force-enabled': true,
      // Quiet and local: no first-run pages, updates, telemetry or safe-browsing lists.
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      // Sound plays without a gesture (the sound's own rule is checked in Chromium).
      'media.autoplay.default': 0,
    },
  });
}

// A page of its own context shaped like a phone held upright, with the frame probe and the
// given init scripts, at `url`. Requests off this machine are refused and remembered in
// game.refusedRequests.
export async function openFirefoxGame(browser, url, { width = 360, height = 640, scripts = [] } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: 1, hasTouch: true });
  for (const script of [FRAME_PROBE, ...scripts]) await page.evaluateOnNewDocument(script);
  const refused = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (/^https?:\/\/127\.0\.0\.1(:\d+)?\//.test(request.url()) || /^(data|blob):/.test(request.url())) {
      request.continue();
      return;
    }
    refused.push(request.url());
    request.abort('blockedbyclient');
  });
  const game = new GamePage(page);
  game.context = context;
  game.refusedRequests = refused;
  await game.goto(url);
  return game;
}
