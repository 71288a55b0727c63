// The scripts that the tests run in the page (page_scripts.mjs), where the
// page's own tests cannot show them failing: the wait for the status line
// waits for a change that comes later, and gives up at its limit; a frame's
// draw calls are summed only where they draw one mode from the start.
//
//   node --test tests/web/page_scripts_test.mjs      (scripts/web.sh test runs it)

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { launchBrowser } from "./browsers.mjs";
import { statusSays, summed } from "./page_scripts.mjs";

// A page with a status line that says "later" after 300 ms.
const PAGE = `(() => {
  document.body.innerHTML = '<p id="status"></p>';
  setTimeout(() => { document.getElementById("status").textContent = "later"; }, 300);
})()`;

let browser;
before(async () => {
  browser = await launchBrowser("chromium");
  await browser.goto("about:blank");
});
after(async () => {
  await browser?.close();
});

test("the wait for the status line ends when the page says it, and fails at its limit otherwise", { timeout: 60000 }, async () => {
  await browser.evaluate(PAGE);
  await browser.evaluate(statusSays("later", 5000));
  const started = Date.now();
  await assert.rejects(browser.evaluate(statusSays("never", 500)), /says "later", not "never"/);
  assert.ok(Date.now() - started < 3000, `the wait gave up after ${Date.now() - started} ms`);
});

test("a frame's draw calls are summed where they are pieces of one mode, and shown as they are otherwise", () => {
  const LINES = 1;
  const TRIANGLES = 4;
  for (const [draws, expected] of [
    [[[LINES, 0, 6], [LINES, 0, 4]], [LINES, 0, 10]],
    [[[LINES, 0, 6]], [LINES, 0, 6]],
    [[[LINES, 0, 6], [TRIANGLES, 0, 3]], [[LINES, 0, 6], [TRIANGLES, 0, 3]]],
    [[[LINES, 0, 6], [LINES, 2, 4]], [[LINES, 0, 6], [LINES, 2, 4]]],
    [[], []],
  ]) assert.deepEqual(summed(draws), expected, JSON.stringify(draws));
});
