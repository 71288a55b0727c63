// The web page end to end, the same tests in each of Debian's three browser
// engines (tests/web/browsers.mjs): the figure on load, held to OpenGL's
// allowance for lines (WebGL draws them by OpenGL ES's rule, the same
// diamond-exit rule) and, where the page draws through Mesa's llvmpipe as
// the desktop's reference pictures were, to the page's own reference
// picture exactly; the title and the canvas; keys other than Escape
// ignored; Escape ending Fractal with status 0 and the page saying so, its
// canvas gone; each redisplay one draw call of the whole figure; memory
// flat across redisplays; a lost WebGL context said in words and the figure
// drawn again once it is restored; a plain message where WebGL or
// JavaScript is missing or the page was opened as a file; and nothing at
// all in the console, in the engines that report it.
//
//   node --test tests/web/page_test.mjs      (scripts/web.sh test builds what it needs)
//
// FRACTAL_WEB_ENGINES names the engines to test, with commas (default
// chromium,firefox,webkit); FRACTAL_WEB_STAND_IN, a JSON array, a command to
// start in each browser's place (browsers_test.mjs); FRACTAL_WEB_DIR the page's folder (default
// build-web/); FRACTAL_SCREENSHOT_TOOL the screenshot tool, whose --check
// holds a picture to the allowance and whose --renderer names the machine's
// OpenGL driver (default build-program/tools/fractal_screenshot, which
// scripts/web.sh test builds).

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

import {
  ENGINES, FIGURE_DRAWS, FRAMES, PAGE_PROCESSES, REDISPLAY, launchBrowser, serveFolder, startXServer,
  waitForFigure,
} from "./browsers.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const pageFolder = process.env.FRACTAL_WEB_DIR ?? join(root, "build-web");
const checker = process.env.FRACTAL_SCREENSHOT_TOOL ?? join(root, "build-program/tools/fractal_screenshot");
const engines = (process.env.FRACTAL_WEB_ENGINES ?? ENGINES.join(",")).split(",");
const standIn = process.env.FRACTAL_WEB_STAND_IN ? JSON.parse(process.env.FRACTAL_WEB_STAND_IN) : undefined;
// The limit of each launch of and call to a browser; shorter ones prove
// that a browser that never answers fails the suite in bounded time.
const limits = process.env.FRACTAL_WEB_LIMIT_MS
  ? { launchTimeoutMs: Number(process.env.FRACTAL_WEB_LIMIT_MS), answerTimeoutMs: Number(process.env.FRACTAL_WEB_LIMIT_MS) }
  : {};

const PICTURE_TIMEOUT_MS = 50000; // a redisplay takes a second or two in SwiftShader; a loaded machine, longer
const TEST_TIMEOUT_MS = 240000; // the longest test, 50 redisplays in SwiftShader, takes under two minutes
const ENDED = "Fractal has ended (exit status 0).";
const LOST = "The browser has taken away the graphics (WebGL) that Fractal draws with; the figure comes back when the browser restores them.";

let server;
let xServer;
let scratch;
before(async () => {
  server = await serveFolder(pageFolder, { head: FRAMES });
  scratch = mkdtempSync(join(tmpdir(), "fractal-web-"));
  if (engines.some((engine) => engine !== "chromium")) xServer = await startXServer();
});
after(async () => {
  for (const browser of shared.values()) await browser.close();
  await server?.close();
  await xServer?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// The page's own reference picture for the renderer that Firefox and WebKit
// draw with here (tests/fixtures/<driver>-mesa-<version>/page-500x500.png),
// or null where there is none. Chromium draws with SwiftShader, held to the
// allowance only.
const reference = (() => {
  let picture;
  return (engine) => {
    if (engine === "chromium") return null;
    if (picture === undefined) {
      const named = spawnSync(checker, ["--renderer"], { encoding: "utf8", timeout: 60000 });
      const folder = named.stdout.trim().toLowerCase().replace(/ /g, "-");
      const path = join(root, "tests/fixtures", folder, "page-500x500.png");
      picture = folder && existsSync(path) ? readFileSync(path) : null;
      if (!picture) console.log(`  no page reference picture for the renderer '${named.stdout.trim()}': the allowance alone applies`);
    }
    return picture;
  };
})();

// A browser that could not start or answer makes the engine's later tests
// fail at once, so that a browser that never starts or answers fails the
// suite in bounded time.
const broken = new Map();

// One browser of each engine for that engine's tests, each test with a fresh
// page of its own; a test that turns WebGL or JavaScript off starts a
// browser of its own.
const shared = new Map();

// Runs `use` with the page opened in a browser of `engine`, and closes the
// page, or the test's own browser, however that ends.
async function withPage(engine, use, { url = server.url, ...options } = {}) {
  if (broken.has(engine)) assert.fail(`${engine} did not start or answer in an earlier test: ${broken.get(engine)}`);
  const own = Object.keys(options).length > 0;
  const launch = () => launchBrowser(engine, { display: xServer?.display, command: standIn, ...limits, ...options });
  let browser;
  try {
    if (own) {
      browser = await launch();
    } else {
      if (!shared.has(engine)) shared.set(engine, await launch());
      browser = shared.get(engine);
      await browser.freshPage();
    }
    await browser.goto(url);
    await use(browser);
  } catch (error) {
    // A browser that did not start, or a call that it did not answer in
    // time; not a test's own finding.
    if (!(error instanceof assert.AssertionError) && (!browser || /within \d+ s|timed out/i.test(error.message))) {
      broken.set(engine, error.message);
    }
    throw error;
  } finally {
    if (own) await browser?.close();
  }
}

// Waits until a frame has been drawn on the canvas (more than `after` of
// them), then holds its picture to the figure; returns the fit's figures.
async function showsFigure(browser, { after = 0 } = {}) {
  const last = await waitForFigure(browser, checker, scratch, { timeoutMs: PICTURE_TIMEOUT_MS, exact: reference(browser.engine), after });
  assert.ok(last.shown, `the canvas does not show the figure; its picture (${last.path}): ${last.figures}`);
  return last.figures;
}

// Waits until the page's status line says `text`.
async function waitForStatus(browser, text) {
  const deadline = Date.now() + 10000;
  let shown;
  do {
    shown = await browser.evaluate("document.getElementById('status').textContent");
    if (shown === text) return;
    await new Promise((r) => setTimeout(r, 50));
  } while (Date.now() < deadline);
  assert.fail(`the page says "${shown}", not "${text}"`);
}

// Nothing in the console, where the engine reports it.
function assertSilent(browser) {
  if (browser.messages !== null) assert.deepEqual(browser.messages, [], "the console");
}

// The room that the canvas takes on the page, and the hint if it shows.
const LAYOUT = `(() => {
  const canvas = document.getElementById('canvas');
  const hint = document.getElementById('hint');
  return { canvas: [canvas.offsetWidth, canvas.offsetHeight], hint: hint.offsetHeight > 0 ? hint.textContent : null };
})()`;
const SHOWN = { canvas: [500, 500], hint: "Press Escape to end Fractal." };
const GONE = { canvas: [0, 0], hint: null };

const IGNORED_KEYS = ["a", "q", "Z", "1", "Enter", " ", "Tab", "Backspace", "Delete", "ArrowLeft", "ArrowUp", "F1",
  "Home", "PageDown", "Insert"];

// The engines side by side, each engine's tests one after another: a
// browser spends much of a test waiting for the other processes' drawing.
describe("The page", { concurrency: engines.length }, () => {
  for (const engine of engines) {
    describe(`in ${engine}`, { concurrency: false, timeout: TEST_TIMEOUT_MS * 8 }, () => {
      test("shows the figure on load, titled Fractal, on a 500x500 canvas, with nothing in the console", { timeout: TEST_TIMEOUT_MS }, async () => {
        await withPage(engine, async (browser) => {
          console.log(`  ${engine}, picture: ${await showsFigure(browser)}`);
          assert.equal(await browser.evaluate("document.title"), "Fractal");
          assert.deepEqual(await browser.evaluate(LAYOUT), SHOWN);
          assert.deepEqual(await browser.evaluate("[Module.canvas.width, Module.canvas.height]"), [500, 500], "the canvas's pixels");
          assertSilent(browser);
        });
      });

      test("ignores keys other than Escape", { timeout: TEST_TIMEOUT_MS }, async () => {
        await withPage(engine, async (browser) => {
          await showsFigure(browser);
          // Each key event has been handled by the page when pressing returns.
          for (const key of IGNORED_KEYS) await browser.pressKey(key);
          assert.equal(await browser.evaluate("document.getElementById('status').textContent"), "", "the page says Fractal ended");
          assert.deepEqual((await browser.evaluate(REDISPLAY)).draws, FIGURE_DRAWS, "a redisplay's draw calls");
          await showsFigure(browser);
          assertSilent(browser);
        });
      });

      test("ends Fractal on Escape with exit status 0, saying so in place of the canvas, with nothing thrown uncaught", { timeout: TEST_TIMEOUT_MS }, async () => {
        await withPage(engine, async (browser) => {
          await showsFigure(browser);
          await browser.pressKey("Escape");
          await waitForStatus(browser, ENDED);
          assert.deepEqual(await browser.evaluate(LAYOUT), GONE, "the canvas and the hint are gone");
          // Keys after the end change nothing.
          await browser.pressKey("Escape");
          await browser.pressKey("a");
          assert.equal(await browser.evaluate("document.getElementById('status').textContent"), ENDED);
          assertSilent(browser);
        });
      });

      test("keeps the page's and the browser's memory flat across 50 redisplays", { timeout: TEST_TIMEOUT_MS }, async () => {
        await withPage(engine, async (browser) => {
          await showsFigure(browser);
          const samples = [];
          for (let i = 0; i < 50; ++i) {
            assert.deepEqual((await browser.evaluate(REDISPLAY)).draws, FIGURE_DRAWS, `redisplay ${i}'s draw calls`);
            const heap = await browser.evaluate("Module.HEAP8.length");
            samples.push({ ...browser.residentKiB(), heap });
          }
          await showsFigure(browser);
          // Each redisplay sends one 31 MiB batch (3,906,240 x, y pairs of
          // floats); a buffer kept per redisplay would add that much each
          // time. The peak of the last ten redisplays stays within one such
          // batch of the first ten's, in every process that holds the page.
          const MIB = 1024;
          const peak = (from, to, key) => Math.max(...samples.slice(from, to).map((s) => s[key]));
          const report = [];
          for (const key of [...PAGE_PROCESSES[engine], "heap"]) {
            const missing = samples.findIndex((sample) => !(sample[key] > 0));
            assert.equal(missing, -1, `no ${key} memory in sample ${missing}: ${JSON.stringify(samples[missing])}`);
            const unit = key === "heap" ? 1024 * 1024 : MIB;
            const first = peak(0, 10, key);
            const last = peak(40, 50, key);
            report.push(`${key} ${(first / unit).toFixed(0)} -> ${(last / unit).toFixed(0)} MiB`);
            assert.ok(last <= first + 32 * unit, `${key}: peak ${last / unit} MiB over the last ten redisplays, ${first / unit} MiB over the first ten`);
          }
          console.log(`  ${engine}, memory, peak of the first and of the last ten of 50 redisplays: ${report.join(", ")}`);
          assertSilent(browser);
        });
      });

      test("says so when the browser takes the WebGL context away, and draws the figure again once it is back", { timeout: TEST_TIMEOUT_MS }, async () => {
        await withPage(engine, async (browser) => {
          await showsFigure(browser);
          await browser.evaluate("(window.loseContext = Module.ctx.getExtension('WEBGL_lose_context')).loseContext()");
          await waitForStatus(browser, LOST);
          assert.deepEqual(await browser.evaluate(LAYOUT), GONE, "the canvas and the hint are gone");
          const shown = await browser.evaluate("window.fractalFrames.shown");
          await browser.evaluate("window.loseContext.restoreContext()");
          await waitForStatus(browser, "");
          await showsFigure(browser, { after: shown });
          assert.deepEqual(await browser.evaluate(LAYOUT), SHOWN);
          assert.deepEqual((await browser.evaluate(REDISPLAY)).draws, FIGURE_DRAWS, "a redisplay's draw calls");
          // Escape still ends it.
          await browser.pressKey("Escape");
          await waitForStatus(browser, ENDED);
          assertSilent(browser);
        });
      });

      test("says in plain words when WebGL or JavaScript is missing, or when it is opened as a file", { timeout: TEST_TIMEOUT_MS }, async () => {
        for (const [options, expected] of [
          [{ webgl: false }, "Fractal needs WebGL, which this browser does not offer."],
          [{ javascript: false }, "Fractal draws its figure with JavaScript and WebGL; this browser has JavaScript turned off."],
          [{ url: pathToFileURL(join(pageFolder, "index.html")).href }, "run scripts/web.sh serve"],
        ]) {
          await withPage(engine, async (browser) => {
            const text = await browser.text();
            assert.ok(text.includes(expected), `${JSON.stringify(options)}: the page says ${JSON.stringify(text)}`);
            assertSilent(browser);
          }, options);
        }
      });
    });
  }
});
