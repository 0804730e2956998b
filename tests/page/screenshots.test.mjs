// Pictures of the page at the main window's size, light and dark, for a
// person to look at. Taken only when ORVEL_PAGE_SCREENSHOTS names a folder
// (outside the repository); the checks around them run every time.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  Portal, advance, launchBrowser, openPage, startQuery, startServer, state, waitForState,
} from './harness.mjs';

const folder = process.env.ORVEL_PAGE_SCREENSHOTS;
let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  if (folder) mkdirSync(folder, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function picture(page, name) {
  if (folder) await page.screenshot({ path: join(folder, `${name}.png`), animations: 'disabled' });
}

for (const colorScheme of ['light', 'dark']) {
  test(`the start state and the cards, ${colorScheme}`, async () => {
    const waiting = new Portal();
    waiting.probe = 'hold';
    const start = await openPage(browser, server, startQuery(), { portal: waiting, colorScheme });
    assert.equal(await state(start.page), 'start');
    await picture(start.page, `start-${colorScheme}`);
    await start.page.clock.runFor(600);
    await waitForState(start.page, 'opening');
    await start.page.waitForTimeout(300);  // the opening line fades in over 240 ms
    await picture(start.page, `opening-${colorScheme}`);
    await start.context.close();

    const offline = new Portal();
    offline.probe = 'hold';
    const card = await openPage(browser, server, startQuery(), { portal: offline, colorScheme });
    await card.context.setOffline(true);
    offline.probe = 'abort';
    offline.release();
    await waitForState(card.page, 'offline');
    await advance(card.page, 2000, 1000);
    const canvas = await card.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--canvas').trim());
    assert.equal(canvas, colorScheme === 'light' ? '#eef4f3' : '#06100f');
    await picture(card.page, `offline-${colorScheme}`);
    await card.context.close();

    const slow = new Portal();
    slow.page = 'stay';
    const loading = await openPage(browser, server, startQuery(), { portal: slow, colorScheme });
    await advance(loading.page, 25_000, 1000);
    await waitForState(loading.page, 'slow');
    await picture(loading.page, `slow-${colorScheme}`);
    await loading.context.close();
  });
}

test('with reduced motion the spinner stands still and the card does not rise', async () => {
  const portal = new Portal();
  portal.probe = 'hold';
  const { context, page } = await openPage(browser, server, startQuery(), { portal, reducedMotion: 'reduce' });
  assert.equal(await page.locator('.spinner').evaluate((e) => getComputedStyle(e).animationName), 'none');
  assert.equal(await page.locator('.card').evaluate((e) => getComputedStyle(e).animationName), 'none');
  await context.close();

  const held = new Portal();
  held.probe = 'hold';
  const moving = await openPage(browser, server, startQuery(), { portal: held, reducedMotion: 'no-preference' });
  assert.equal(await moving.page.locator('.spinner').evaluate((e) => getComputedStyle(e).animationName), 'spin');
  await moving.context.close();
});
