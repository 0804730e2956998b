// Shared set-up of the built-in page's browser tests: the project's test
// server (the shell's own serving code on 127.0.0.1), Debian's chromium, a
// stand-in portal answered by request routing, and Playwright's fake clock.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';

import { chromium } from 'playwright-core';

export const PORTAL = 'https://doctor.orvel.health';
export const START_TIME = Date.UTC(2026, 0, 5, 8, 0, 0);

// Flags that keep chromium off the network and quiet on a closed machine.
const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function startServer() {
  const binary = process.env.ORVEL_PAGE_SERVER;
  if (!binary) throw new Error('ORVEL_PAGE_SERVER must name the page test server');
  const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const [port] = await once(lines, 'line');
  return {
    origin: `http://127.0.0.1:${port.trim()}`,
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

export async function launchBrowser() {
  // Playwright starts it headless with a fresh, empty profile of its own.
  return chromium.launch({
    executablePath: process.env.ORVEL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
  });
}

// The portal host as the page sees it. `probe` answers the reachability
// probes: a status number, 'abort' (network error) or 'hold' (kept waiting
// until released); `page` answers navigations to the portal: 'ok' with a
// portal page, or 'stay': the navigation is cancelled (ERR_ABORTED), after
// which the start page stays as if the portal page were still loading. (A
// navigation left hanging would also keep the page, but Playwright's clock
// and evaluation wait for it to end.)
export class Portal {
  constructor() {
    this.probe = 200;
    this.page = 'ok';
    this.requests = [];
    this.held = [];
  }

  probes() {
    return this.requests.filter((r) => r.url.includes('/manifest.webmanifest'));
  }

  navigations() {
    return this.requests.filter((r) => !r.url.includes('/manifest.webmanifest'));
  }

  async handle(route) {
    const request = route.request();
    const url = request.url();
    const host = new URL(url).host;
    if (!host.endsWith('.orvel.health')) return route.abort('addressunreachable');
    this.requests.push({ method: request.method(), url, headers: request.headers() });
    if (!url.includes('/manifest.webmanifest')) {
      if (this.page === 'stay') return route.abort('aborted');
      return route.fulfill({
        status: 200,
        contentType: 'text/html',
        body: '<!doctype html><title>Portal</title><p>portal page</p>',
      });
    }
    return this.answerProbe(route, this.probe);
  }

  async answerProbe(route, how) {
    if (how === 'hold') {
      await new Promise((release) => this.held.push(release));
      return this.answerProbe(route, this.probe === 'hold' ? 'abort' : this.probe);
    }
    if (how === 'abort') return route.abort('internetdisconnected');
    return route.fulfill({ status: how, body: '' });
  }

  // Answers the held probes with the current `probe` behaviour.
  release() {
    const held = this.held;
    this.held = [];
    for (const release of held) release();
  }
}

// Watches, from before the page's own script runs: its probes in flight, the
// states it passes through, the state it is in whenever it stops its pending
// navigation (window.stop) and any content-security-policy violation.
function pageInstruments() {
  window.__pendingFetches = 0;
  const realFetch = window.fetch;
  window.fetch = function (...args) {
    window.__pendingFetches += 1;
    const answer = realFetch.apply(this, args);
    answer.then(
      () => { window.__pendingFetches -= 1; },
      () => { window.__pendingFetches -= 1; },
    );
    return answer;
  };
  window.__stops = [];
  const realStop = window.stop;
  window.stop = function () {
    window.__stops.push(document.body.getAttribute('data-state'));
    return realStop.call(this);
  };
  window.__states = [];
  new MutationObserver((records) => {
    for (const record of records) window.__states.push(record.target.getAttribute('data-state'));
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
}

// The engine's reports of the page's first paint, which a card put up before
// it waits for. Under the fake clock chromium reports paints only now and
// then, so by default the page is told that no paints are reported (it then
// shows a card at once, as where the engine has no such reports); with
// paints: 'held' the first paint is reported when the test calls
// window.__paint().
function paintReports(held) {
  return `(() => {
    const observers = [];
    class HeldPaints {
      constructor(callback) { this.callback = callback; }
      observe() { observers.push(this); }
      disconnect() { observers.splice(observers.indexOf(this), 1); }
    }
    HeldPaints.supportedEntryTypes = ${held} ? ['paint'] : [];
    window.PerformanceObserver = HeldPaints;
    window.__paint = () => { for (const o of observers.slice()) o.callback({ getEntries: () => [] }, o); };
  })();`;
}

export function pageUrl(server, params) {
  const query = new URLSearchParams(params);
  return `${server.origin}/index.html?${query}`;
}

export function startQuery(extra = {}) {
  return { portal: PORTAL, name: 'Orvel Doctor', path: '/', mode: 'start', ...extra };
}

// A fresh context and page at the main window's size, the portal routed and
// the clock installed and paused before the page loads.
export async function openPage(browser, server, params, { portal = new Portal(), colorScheme = 'light', reducedMotion = 'no-preference', paints = 'unreported' } = {}) {
  const context = await browser.newContext({
    viewport: { width: 1440, height: 900 },
    colorScheme,
    reducedMotion,
    serviceWorkers: 'block',
  });
  await context.route((url) => url.protocol === 'https:', (route) => portal.handle(route));
  const page = await context.newPage();
  const consoleErrors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  await page.addInitScript(pageInstruments);
  await page.addInitScript(paintReports(paints === 'held'));
  await page.clock.install({ time: START_TIME });
  await page.clock.pauseAt(START_TIME + 1000);
  // A probe answered at once sends the page to the portal before its own load
  // event; when that navigation is cancelled ('stay'), whether the load event
  // still comes is up to the browser's timing, so only the parsed page is awaited.
  const response = await page.goto(pageUrl(server, params), {
    waitUntil: portal.page === 'stay' ? 'domcontentloaded' : 'load',
  });
  if (portal.probe === 'hold') {
    await waitFor(() => portal.held.length > 0, 'the first probe');
  } else {
    await settle(page);
  }
  return { context, page, portal, response, consoleErrors };
}

export async function waitFor(condition, what, timeout = 5000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

// Lets every probe in flight reach its answer before the clock moves on, so
// that a probe's own time-out never races its answer.
export async function settle(page) {
  await waitFor(
    () => page.evaluate(() => window.__pendingFetches === 0).catch(() => true),
    'the page\'s probes to finish',
  );
}

// Moves the fake clock forward in steps, settling the probes after each.
export async function advance(page, ms, step = 500) {
  for (let done = 0; done < ms;) {
    const now = Math.min(step, ms - done);
    await page.clock.runFor(now);
    done += now;
    await settle(page);
  }
}

export function state(page) {
  return page.evaluate(() => document.body.getAttribute('data-state'));
}

export async function waitForState(page, wanted) {
  await waitFor(async () => (await state(page)) === wanted, `state ${wanted}`);
}

export function text(page, id) {
  return page.evaluate((elementId) => document.getElementById(elementId).textContent, id);
}

export function statusLine(page) {
  return text(page, 'status');
}

export function countdownLine(n) {
  const bn = String(n).replace(/[0-9]/g, (d) => '০১২৩৪৫৬৭৮৯'[Number(d)]);
  return `Trying again in ${n} s · ${bn} সেকেন্ড পরে আবার চেষ্টা`;
}

export async function cardTexts(page) {
  return page.evaluate(() => ({
    hidden: document.getElementById('card').hidden,
    titleEn: document.getElementById('title-en').textContent,
    bodyEn: document.getElementById('body-en').textContent,
    titleBn: document.getElementById('title-bn').textContent,
    bodyBn: document.getElementById('body-bn').textContent,
    retryDisabled: document.getElementById('retry').disabled,
    focused: document.activeElement && document.activeElement.id,
  }));
}
