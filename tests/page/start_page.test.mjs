// The start page's query handling, its opening of the portal and its own
// security policy, in Debian's chromium.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import {
  PORTAL, Portal, START_TIME, advance, cardTexts, countdownLine, launchBrowser, openPage, startQuery, startServer,
  state, statusLine, text, waitFor, waitForState,
} from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const UNREACHABLE = {
  titleEn: 'Orvel can’t be reached',
  bodyEn: 'Your internet connection may be down, or Orvel may be busy for a moment. Orvel keeps trying by itself.',
  titleBn: 'অর্ভেলর সঙ্গে সংযোগ করা যাচ্ছে না',
  bodyBn: 'আপনার ইন্টারনেট সংযোগ বন্ধ থাকতে পারে, অথবা অর্ভেল কিছুক্ষণের জন্য ব্যস্ত। অর্ভেল নিজে থেকে চেষ্টা চালিয়ে যাচ্ছে।',
};

function probing(portal) {
  portal.probe = 'hold';
  return portal;
}

describe('opening the portal', () => {
  for (const status of [200, 404, 500]) {
    test(`a probe answered with ${status} opens the portal page in place of the start page`, async () => {
      const portal = probing(new Portal());
      const { context, page } = await openPage(browser, server, startQuery({ path: '/patients?id=7#notes' }), { portal });
      const entries = await page.evaluate(() => history.length);
      portal.probe = status;
      portal.release();
      await page.waitForURL(`${PORTAL}/patients?id=7#notes`);
      assert.equal(await page.evaluate(() => history.length), entries, 'a replacing navigation adds no history entry');

      const probes = portal.probes();
      assert.equal(probes.length, 1);
      assert.equal(probes[0].method, 'HEAD');
      assert.equal(probes[0].url, `${PORTAL}/manifest.webmanifest?desktop-check=${START_TIME + 1000}`);
      assert.equal(probes[0].headers.cookie, undefined);
      assert.equal(probes[0].headers.referer, undefined);
      // The fragment stays in the page's address; requests never carry one.
      assert.deepEqual(portal.navigations().map((r) => r.url), [`${PORTAL}/patients?id=7`]);
      await context.close();
    });
  }

  test('the opening line appears 600 ms after load while the check is still running', async () => {
    const portal = probing(new Portal());
    const { context, page } = await openPage(browser, server, startQuery(), { portal });
    await page.clock.runFor(599);
    assert.equal(await state(page), 'start');
    assert.equal(await page.locator('#opening').evaluate((e) => getComputedStyle(e).opacity), '0');
    await page.clock.runFor(1);
    await waitForState(page, 'opening');
    assert.equal(await text(page, 'opening-en'), 'Opening Orvel Doctor…');
    assert.equal(await page.locator('#opening').textContent().then((t) => t.replace(/\s+/g, ' ').trim()),
      'Opening Orvel Doctor… · খোলা হচ্ছে…');
    await waitFor(() => page.locator('#opening').evaluate((e) => getComputedStyle(e).opacity === '1'), 'the fade-in');
    assert.equal((await cardTexts(page)).hidden, true);

    portal.probe = 200;
    portal.release();
    await page.waitForURL(`${PORTAL}/`);
    await context.close();
  });

  test('a first check that fails within 600 ms shows the unreachable card and never the opening line', async () => {
    const portal = new Portal();
    portal.probe = 'abort';
    const { context, page } = await openPage(browser, server, startQuery(), { portal });
    await waitForState(page, 'unreachable');
    await advance(page, 1000);
    assert.deepEqual(await page.evaluate(() => window.__states), ['unreachable']);
    assert.equal(await page.locator('#opening').evaluate((e) => getComputedStyle(e).display), 'none');
    assert.deepEqual(await cardTexts(page),
      { hidden: false, ...UNREACHABLE, retryDisabled: false, focused: 'retry' });
    assert.equal(await statusLine(page), countdownLine(4));
    assert.equal(await page.locator('.icon-unreachable').isVisible(), true);
    assert.equal(await page.locator('.icon-offline').isVisible(), false);
    assert.equal(await page.locator('.icon-slow').isVisible(), false);
    await context.close();
  });
});

describe('a card before the first paint', () => {
  test('a probe failing before the page has painted sets the state at once and shows the card after the paint', async () => {
    const portal = new Portal();
    portal.probe = 'abort';
    const { context, page } = await openPage(browser, server, startQuery(), { portal, paints: 'held' });
    await waitForState(page, 'unreachable');
    assert.equal((await cardTexts(page)).hidden, true, 'the first frame is the canvas, the logo and the name');
    assert.equal(await statusLine(page), countdownLine(5));
    await page.evaluate(() => window.__paint());
    assert.deepEqual(await cardTexts(page),
      { hidden: false, ...UNREACHABLE, retryDisabled: false, focused: 'retry' });
    await context.close();
  });

  test('the card waits a second at most for a paint report, and not at all where there are none', async () => {
    const portal = new Portal();
    portal.probe = 'abort';
    const held = await openPage(browser, server, startQuery(), { portal, paints: 'held' });
    await waitForState(held.page, 'unreachable');
    await advance(held.page, 999, 999);
    assert.equal((await cardTexts(held.page)).hidden, true);
    await advance(held.page, 1, 1);
    assert.equal((await cardTexts(held.page)).hidden, false);
    await held.context.close();

    const unreported = await openPage(browser, server, startQuery(), { portal, paints: 'unreported' });
    await waitForState(unreported.page, 'unreachable');
    assert.equal((await cardTexts(unreported.page)).hidden, false);
    await unreported.context.close();
  });
});

describe('the query', () => {
  const refused = [
    'https://a.doctor.orvel.health',
    'https://doctor.orvel.health:8443',
    'https://doctor.orvel.health/',
    'https://DOCTOR.orvel.health',
    'https://Doctor.orvel.health',
    'http://doctor.orvel.health',
    'https://doctor.orvel.health.example.com',
    'https://orvel.health',
    'https://doctor_x.orvel.health',
    'https://doctor.orvel.health/patients',
    '',
    null,
  ];
  for (const value of refused) {
    test(`the portal value ${JSON.stringify(value)} is refused: unreachable, Retry disabled, no request`, async () => {
      const query = startQuery();
      if (value === null) delete query.portal;
      else query.portal = value;
      const { context, page, portal } = await openPage(browser, server, query);
      await waitForState(page, 'unreachable');
      const card = await cardTexts(page);
      assert.equal(card.retryDisabled, true);
      assert.equal(card.titleEn, UNREACHABLE.titleEn);
      assert.equal(await statusLine(page), '');

      await advance(page, 60_000, 5000);
      // Going offline shows the offline card; coming back has nothing to retry into.
      await context.setOffline(true);
      await waitForState(page, 'offline');
      await context.setOffline(false);
      await page.locator('#retry').click({ force: true });
      await advance(page, 10_000, 5000);
      assert.deepEqual(portal.requests, []);
      assert.deepEqual(await page.evaluate(() => window.__states), ['unreachable', 'offline']);
      assert.equal((await cardTexts(page)).retryDisabled, true);
      await context.close();
    });
  }

  test('a local portal is accepted only for quality checks, and opened without a probe', async () => {
    const local = await openPage(browser, server, startQuery({ portal: server.origin, path: '/qa-landing' }));
    await waitForState(local.page, 'unreachable');
    assert.equal((await cardTexts(local.page)).retryDisabled, true);
    await local.context.close();

    for (const qa of ['true', '0', '11']) {
      const other = await openPage(browser, server, startQuery({ portal: server.origin, qa }));
      await waitForState(other.page, 'unreachable');
      await other.context.close();
    }

    const checked = await openPage(browser, server, startQuery({ portal: server.origin, path: '/qa-landing', qa: '1' }));
    await checked.page.waitForURL(`${server.origin}/qa-landing`);
    assert.deepEqual(checked.portal.requests, []);
    await checked.context.close();
  });

  const paths = [
    ['//evil', '/'],
    ['patients', '/'],
    ['/a\\b', '/'],
    ['', '/'],
    [null, '/'],
    ['/patients?id=7#x', '/patients?id=7#x'],
    ['/a/b?q=%2F', '/a/b?q=%2F'],
  ];
  for (const [value, expected] of paths) {
    test(`the path ${JSON.stringify(value)} opens ${expected}`, async () => {
      const query = startQuery();
      if (value === null) delete query.path;
      else query.path = value;
      const { context, page, portal } = await openPage(browser, server, query);
      await page.waitForURL(`${PORTAL}${expected}`);
      assert.deepEqual(portal.navigations().map((r) => r.url), [`${PORTAL}${expected.split('#')[0]}`]);
      await context.close();
    });
  }

  const names = [
    ['Orvel Doctor', 'Orvel Doctor'],
    ['N'.repeat(41), 'N'.repeat(40)],
    ['অ'.repeat(45), 'অ'.repeat(40)],
    ['', 'Orvel'],
    [null, 'Orvel'],
  ];
  for (const [value, shown] of names) {
    test(`the name ${JSON.stringify(value)} is shown as ${JSON.stringify(shown)}`, async () => {
      const query = startQuery();
      if (value === null) delete query.name;
      else query.name = value;
      const { context, page } = await openPage(browser, server, query, { portal: probing(new Portal()) });
      assert.equal(await page.title(), shown);
      assert.equal(await text(page, 'product'), shown);
      assert.equal(await text(page, 'opening-en'), `Opening ${shown}…`);
      await context.close();
    });
  }

  test('the query is read with form decoding, the first of a repeated key counting', async () => {
    const portal = new Portal();
    const url = `${server.origin}/index.html?portal=https%3A%2F%2Fdoctor.orvel.health&portal=https%3A%2F%2Fx.orvel.health`
      + '&name=Orvel+Doctor&path=%2Fa+b&mode=start';
    const context = await browser.newContext();
    await context.route((u) => u.protocol === 'https:', (route) => portal.handle(route));
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForURL(`${PORTAL}/a%20b`);
    assert.equal(portal.probes()[0].url.startsWith(`${PORTAL}/manifest.webmanifest`), true);
    await context.close();
  });
});

describe('the page itself', () => {
  test('its own policy lets its script, style sheet and logo load and reports no violation', async () => {
    const portal = probing(new Portal());
    const { context, page, response, consoleErrors } = await openPage(browser, server, startQuery(), { portal });
    const script = readFileSync(`${process.env.ORVEL_SOURCE_DIR}/offline/offline.js`);
    const digest = `'sha256-${createHash('sha256').update(script).digest('base64')}'`;
    const directives = new Set(response.headers()['content-security-policy'].split('; '));
    assert.deepEqual(directives, new Set([
      "base-uri 'none'", 'connect-src https://*.orvel.health', "default-src 'none'", "form-action 'none'",
      "frame-ancestors 'none'", "img-src 'self'", `script-src 'self' ${digest}`, "style-src 'self'",
    ]));
    assert.equal(response.headers()['content-type'], 'text/html');
    assert.equal(response.headers()['access-control-allow-origin'], server.origin);

    // The script ran: it wrote the name and started the probe.
    assert.equal(await text(page, 'product'), 'Orvel Doctor');
    assert.equal(portal.probes().length, 1);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).fontSize), '15px');
    assert.equal(await page.locator('img.logo').evaluate((img) => img.complete && img.naturalWidth), 256);
    assert.deepEqual(await page.evaluate(() => window.__violations), []);
    assert.deepEqual(consoleErrors.filter((m) => /Content.Security.Policy|Refused/i.test(m)), []);
    portal.probe = 200;
    portal.release();
    await page.waitForURL(`${PORTAL}/`);
    await context.close();
  });

  test('the footer and the texts of the document are the fixed ones', async () => {
    const { context, page } = await openPage(browser, server, startQuery(), { portal: probing(new Portal()) });
    assert.equal((await page.locator('footer').textContent()).replace(/\s+/g, ' ').trim(),
      '© 2026 Orvel Health Ltd. · support@orvel.health');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.equal((await page.locator('#retry').textContent()).replace(/\s+/g, ' ').trim(), 'Retry · আবার চেষ্টা করুন');
    assert.equal(await page.locator('#card').getAttribute('aria-labelledby'), 'title-en');
    assert.equal(await page.locator('img.logo').getAttribute('alt'), '');
    await context.close();
  });
});
