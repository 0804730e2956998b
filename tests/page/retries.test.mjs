// The cards, the countdown and the retries of the start and offline page,
// driven by Playwright's fake clock in Debian's chromium.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  PORTAL, Portal, advance, cardTexts, countdownLine, launchBrowser, openPage, startQuery, startServer, state,
  statusLine, waitFor, waitForState,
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

const OFFLINE = {
  titleEn: 'You’re offline',
  bodyEn: 'Orvel needs an internet connection. Check your Wi‑Fi or network cable. '
    + 'Orvel reconnects by itself as soon as you are back online.',
  titleBn: 'আপনি অফলাইনে আছেন',
  bodyBn: 'অর্ভেল ব্যবহার করতে ইন্টারনেট সংযোগ প্রয়োজন। ওয়াই-ফাই বা নেটওয়ার্ক কেবল পরীক্ষা করুন। '
    + 'সংযোগ ফিরলেই অর্ভেল নিজে থেকে আবার যুক্ত হবে।',
};
const SLOW = {
  titleEn: 'Orvel is taking longer than usual',
  bodyEn: 'Your connection may be slow. Keep this window open, or try again.',
  titleBn: 'অর্ভেল খুলতে স্বাভাবিকের চেয়ে বেশি সময় লাগছে',
  bodyBn: 'আপনার ইন্টারনেট সংযোগ ধীর হতে পারে। এই উইন্ডোটি খোলা রাখুন, অথবা আবার চেষ্টা করুন।',
};
const CHECKING = 'Checking… · যাচাই করা হচ্ছে…';
const CONNECTED = 'Connected. Opening… · সংযোগ পাওয়া গেছে। খোলা হচ্ছে…';

// The page's state each time it gave up its pending navigation.
function stops(page) {
  return page.evaluate(() => window.__stops);
}

function failingPortal() {
  const portal = new Portal();
  portal.probe = 'abort';
  return portal;
}

// Runs one whole wait of `seconds` after a failure: the countdown line for
// each second, no probe before the end, exactly one probe at the end.
async function sitOutWait(page, portal, seconds) {
  const probes = portal.probes().length;
  assert.equal(await statusLine(page), countdownLine(seconds));
  for (let n = seconds - 1; n >= 1; n -= 1) {
    await advance(page, 1000, 1000);
    assert.equal(await statusLine(page), countdownLine(n));
  }
  await advance(page, 999, 999);
  assert.equal(portal.probes().length, probes, `no probe before ${seconds} s`);
  await advance(page, 1, 1);
  assert.equal(portal.probes().length, probes + 1, `one probe at ${seconds} s`);
}

describe('failures and retries', () => {
  test('failures in a row wait 5, 10, 20, 30 and 30 s; Retry resets the wait to 5 s', async () => {
    const { context, page, portal } = await openPage(browser, server, startQuery(), { portal: failingPortal() });
    await waitForState(page, 'unreachable');
    for (const wait of [5, 10, 20, 30, 30]) await sitOutWait(page, portal, wait);
    assert.equal(await statusLine(page), countdownLine(30));
    assert.equal(portal.probes().length, 6);

    // While Retry's check runs the button is disabled and the line says so.
    portal.probe = 'hold';
    await page.locator('#retry').click();
    await waitFor(() => portal.held.length === 1, 'the retry probe');
    assert.equal(await statusLine(page), CHECKING);
    assert.equal((await cardTexts(page)).retryDisabled, true);
    portal.probe = 'abort';
    portal.release();
    await waitFor(async () => (await statusLine(page)) === countdownLine(5), 'the countdown after the retry');
    assert.equal((await cardTexts(page)).retryDisabled, false);
    await sitOutWait(page, portal, 5);
    assert.equal(await statusLine(page), countdownLine(10));
    await context.close();
  });

  test('the offline card when the browser is offline at the failure; back online checks again from 5 s', async () => {
    const portal = new Portal();
    portal.probe = 'hold';
    const { context, page } = await openPage(browser, server, startQuery(), { portal });
    await context.setOffline(true);
    assert.equal(await state(page), 'start', 'going offline without the card changes nothing');
    portal.probe = 'abort';
    portal.release();
    await waitForState(page, 'offline');
    assert.deepEqual(await cardTexts(page), { hidden: false, ...OFFLINE, retryDisabled: false, focused: 'retry' });
    assert.equal(await page.locator('.icon-offline').isVisible(), true);
    assert.equal(await statusLine(page), countdownLine(5));
    await advance(page, 5000, 1000);  // a retry while offline fails again, offline
    await waitFor(async () => (await statusLine(page)) === countdownLine(10), 'the second wait');
    assert.equal(await state(page), 'offline');

    const probes = portal.probes().length;
    await context.setOffline(false);
    await waitFor(() => portal.probes().length === probes + 1, 'the check on the online event');
    await waitForState(page, 'unreachable');
    await waitFor(async () => (await statusLine(page)) === countdownLine(5), 'the wait reset to 5 s');
    await context.close();
  });

  test('going offline while a card is shown switches to the offline card and the countdown goes on', async () => {
    const { context, page, portal } = await openPage(browser, server, startQuery(), { portal: failingPortal() });
    await waitForState(page, 'unreachable');
    await sitOutWait(page, portal, 5);
    await advance(page, 2000, 1000);
    assert.equal(await statusLine(page), countdownLine(8));
    await context.setOffline(true);
    await waitForState(page, 'offline');
    assert.equal((await cardTexts(page)).titleEn, OFFLINE.titleEn);
    assert.equal(await statusLine(page), countdownLine(8));
    await advance(page, 1000, 1000);
    assert.equal(await statusLine(page), countdownLine(7));
    await context.close();
  });

  test('mode offline shows the card at once and checks 5 s later; a reload counts from 5 s again', async () => {
    const query = startQuery({ mode: 'offline', path: '/patients' });
    const { context, page, portal } = await openPage(browser, server, query, { portal: failingPortal() });
    assert.equal(await state(page), 'unreachable');
    assert.equal(await statusLine(page), countdownLine(5));
    assert.equal(portal.probes().length, 0);
    assert.equal(await page.locator('#opening').evaluate((e) => getComputedStyle(e).display), 'none');

    await advance(page, 3000, 1000);
    assert.equal(await statusLine(page), countdownLine(2));
    await page.reload();
    await waitFor(async () => (await statusLine(page)) === countdownLine(5), 'the countdown from 5 s');
    assert.deepEqual(await page.evaluate(() => window.__states), ['unreachable']);
    await sitOutWait(page, portal, 5);

    portal.probe = 404;
    await page.locator('#retry').click();
    await page.waitForURL(`${PORTAL}/patients`);
    await context.close();
  });

  test('mode held shows the card and waits for Retry: no countdown, no probe, however long', async () => {
    const query = startQuery({ mode: 'held', path: '/patients' });
    const { context, page, portal } = await openPage(browser, server, query, { portal: failingPortal() });
    assert.equal(await state(page), 'unreachable');
    const card = await cardTexts(page);
    assert.equal(card.titleEn, 'Orvel can’t be reached');
    assert.equal(card.retryDisabled, false);
    assert.equal(await statusLine(page), '');
    await advance(page, 120_000, 5000);
    assert.equal(portal.probes().length, 0);
    assert.equal(await statusLine(page), '');
    assert.equal(portal.navigations().length, 0);

    portal.probe = 200;
    portal.page = 'stay';
    await page.locator('#retry').click();
    await waitFor(() => portal.navigations().length === 1, 'the navigation to the portal');
    assert.equal(portal.probes().length, 1);
    await context.close();
  });

  test('after a failure, a probe that answers opens the portal with the card still shown', async () => {
    const portal = failingPortal();
    const { context, page } = await openPage(browser, server, startQuery(), { portal });
    await waitForState(page, 'unreachable');
    portal.probe = 200;
    portal.page = 'stay';
    await advance(page, 5000, 1000);
    await waitFor(() => portal.navigations().length === 1, 'the navigation to the portal');
    assert.equal(await statusLine(page), CONNECTED);
    assert.equal(await state(page), 'unreachable');
    assert.equal((await cardTexts(page)).hidden, false);
    await context.close();
  });
});

describe('watching the portal page load', () => {
  test('a probe failure at the 4 s watch shows the card', async () => {
    const portal = new Portal();
    portal.page = 'stay';
    const { context, page } = await openPage(browser, server, startQuery(), { portal });
    await waitFor(() => portal.navigations().length === 1, 'the navigation to the portal');
    assert.equal(await state(page), 'opening');
    portal.probe = 'abort';
    await advance(page, 3999, 1000);
    assert.equal(await state(page), 'opening');
    assert.equal(portal.probes().length, 1);
    await advance(page, 1, 1);
    await waitForState(page, 'unreachable');
    assert.equal(portal.probes().length, 2);
    assert.equal(await statusLine(page), countdownLine(5));
    // The portal page's navigation was given up before the card went up.
    assert.deepEqual(await stops(page), ['opening']);
    await context.close();
  });

  test('a load that takes 25 s shows the slow card, waits 30 s, and 60 s after the next slow load', async () => {
    const portal = new Portal();
    portal.page = 'stay';
    const { context, page } = await openPage(browser, server, startQuery(), { portal });
    await waitFor(() => portal.navigations().length === 1, 'the navigation to the portal');

    await advance(page, 24_999, 1000);
    assert.equal(await state(page), 'opening');
    assert.equal(portal.probes().length, 1 + 6, 'the watch probes every 4 s');
    await advance(page, 1, 1);
    await waitForState(page, 'slow');
    assert.deepEqual(await stops(page), ['opening'], 'the navigation is given up before the card goes up');
    assert.deepEqual(await cardTexts(page), { hidden: false, ...SLOW, retryDisabled: false, focused: 'retry' });
    assert.equal(await page.locator('.icon-slow').isVisible(), true);
    assert.equal(await statusLine(page), countdownLine(30));

    await advance(page, 30_000, 1000);
    await waitFor(() => portal.navigations().length === 2, 'the second navigation');
    assert.equal(await statusLine(page), CONNECTED);
    assert.equal(await state(page), 'slow');
    await advance(page, 25_000, 1000);
    await waitFor(async () => (await statusLine(page)) === countdownLine(60), 'the 60 s wait');
    assert.equal(await state(page), 'slow');
    assert.deepEqual(await stops(page), ['opening', 'slow'], 'each slow navigation is given up in turn');

    // Retry starts over: the next slow load waits 30 s again.
    await page.locator('#retry').click();
    await waitFor(() => portal.navigations().length === 3, 'the third navigation');
    await advance(page, 25_000, 1000);
    await waitFor(async () => (await statusLine(page)) === countdownLine(30), 'the 30 s wait after Retry');
    await context.close();
  });
});
