// The web page end to end, the same tests in each browser engine
// (engines.mjs, driven by browsers.mjs): the figure on load, held to
// OpenGL's allowance for lines (WebGL draws them by OpenGL ES's rule, the
// same diamond-exit rule) and, in the engines that draw through this
// machine's Mesa as the desktop's reference pictures were, to the page's
// own reference picture exactly; the title and the canvas; on a
// high-density screen (device pixel ratios 1.5 and 2), the canvas the same
// size on the page, its drawing buffer one pixel per device pixel and the
// figure in it as the desktop draws it in a window that large (by the
// allowance), also when the page is loaded under the driver's emulation of
// a device's ratio and after the ratio changes with the page open, and where
// WebGL allows no buffer that large, the largest it allows with the whole
// figure in it; keys other than Escape ignored, and the mouse's buttons,
// wheel and motion over the canvas; Escape ending Fractal with
// status 0 and the page saying so, its canvas gone; each redisplay one draw
// call of the whole figure; memory flat across redisplays, at the ratios 1
// and the largest that the engine is tested at; a lost WebGL context said
// in words and the figure drawn again once it is restored; a plain message
// where WebGL or JavaScript is missing or the page was opened as a file;
// and nothing at all in the console, in the engines that report it.
//
//   node --test tests/web/page_test.mjs      (scripts/web.sh test builds what it needs)
//
// FRACTAL_WEB_ENGINES names the engines to test, with commas (default: all
// of engines.json); FRACTAL_WEB_DIR the page's folder (default build-web/);
// FRACTAL_SCREENSHOT_TOOL the screenshot tool, which judges the pictures,
// finds the page's reference picture and runs the private X server
// (default build-tools/tools/fractal_screenshot, which scripts/web.sh test
// builds).

import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";

import { BrowserPool, drawingBufferPng, waitForFigure } from "./browsers.mjs";
import { engineRecord, needXServer, selectedEngines } from "./engines.mjs";
import { EXPECTED } from "./expected.mjs";
import { FIGURE_DRAWN, FRAMES, LARGEST_BUFFER, REDISPLAY, statusSays, summed } from "./page_scripts.mjs";
import { judgePicture, pageReference, startXServer } from "./screenshot_tool.mjs";
import { PAGE_FOLDER, serveFolder } from "./serve.mjs";

const engines = selectedEngines();

const PICTURE_TIMEOUT_MS = 50000; // a redisplay takes a second or two in SwiftShader; a loaded machine, longer
const STATUS_TIMEOUT_MS = 10000;
const TEST_TIMEOUT_MS = 240000; // the longest test, 30 redisplays in SwiftShader, takes under a minute
const MEMORY_REDISPLAYS = 30; // in the memory tests: ten, ten more, and the last ten compared with the first
const ENDED = "Fractal has ended (exit status 0).";
const LOST = "The browser has taken away the graphics (WebGL) that Fractal draws with; the figure comes back when the browser restores them.";

let server;
let smallGpuServer; // the page on a WebGL context whose buffers are at most SMALL_GPU_SIZE pixels a side
let xServer;
let scratch;
let pool;
before(async () => {
  server = await serveFolder(PAGE_FOLDER, { head: FRAMES });
  smallGpuServer = await serveFolder(PAGE_FOLDER, { head: FRAMES + LARGEST_BUFFER(SMALL_GPU_SIZE) });
  scratch = mkdtempSync(join(tmpdir(), "fractal-web-"));
  if (needXServer(engines)) xServer = await startXServer();
  pool = new BrowserPool({ display: xServer?.display });
});
after(async () => {
  await pool?.close();
  await server?.close();
  await smallGpuServer?.close();
  await xServer?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Runs `use` with the page opened in a browser of `engine` (the pool's, or
// one of its own for other settings, or another address in `url`).
const withPage = (engine, use, { url = server.url, ...settings } = {}) => pool.withPage(engine, url, use, settings);

// Waits until a frame has been drawn on the canvas (more than `after` of
// them), then holds its picture to the figure, and to the page's reference
// picture where the engine draws through this machine's Mesa; returns the
// fit's figures.
// At another device pixel ratio than 1, the picture must have one pixel per
// device pixel and is held to the allowance alone (the reference pictures
// are the window's size).
async function showsFigure(browser, { after = 0, ratio = 1 } = {}) {
  const reference = ratio === 1 && engineRecord(browser.engine).drawsWithMesa ? await pageReference() : null;
  const last = await waitForFigure(browser, scratch, { timeoutMs: PICTURE_TIMEOUT_MS, reference, after });
  assert.ok(last.shown, `the canvas does not show the figure; its picture (${last.path}): ${last.figures}`);
  assert.deepEqual(last.size, SIZE.map((n) => n * ratio), `the picture's pixels at the device pixel ratio ${ratio}`);
  return last.figures;
}

// The figure drawn into one drawing-buffer pixel per device pixel at the
// device pixel ratio `ratio`, on a canvas of the window's size on the page.
async function sharpAt(browser, ratio, { after = 0 } = {}) {
  const figures = await showsFigure(browser, { after, ratio });
  assert.deepEqual(await browser.evaluate(LAYOUT), SHOWN, `the canvas on the page at the ratio ${ratio}`);
  assert.deepEqual(await browser.evaluate(RATIO_AND_BUFFER),
    [ratio, ...SIZE.map((n) => n * ratio)], "the ratio and the drawing buffer's pixels");
  console.log(`  ${browser.engine} at the ratio ${ratio}, picture: ${figures}`);
}

// Waits until the page's status line says `text`.
async function waitForStatus(browser, text) {
  await browser.evaluate(statusSays(text, STATUS_TIMEOUT_MS));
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
const SIZE = [EXPECTED.window.width, EXPECTED.window.height];
const RATIO_AND_BUFFER = "[devicePixelRatio, Module.canvas.width, Module.canvas.height]"; // the drawing buffer's pixels
const SMALL_GPU_SIZE = 750; // less than the 1000 pixels a side of the window's size at the ratio 2
const SHOWN = { canvas: SIZE, hint: "Press Escape to end Fractal." };
const GONE = { canvas: [0, 0], hint: null };

// The mouse over the canvas, in its CSS pixels: moved across it, each
// button clicked, a double click, the wheel turned each way, a drag.
const POINTER_STEPS = [
  { at: [0, 490] }, { at: [250, 250] }, { at: [490, 0] },
  { at: [250, 250], button: "left" }, { at: [100, 400], button: "middle" }, { at: [400, 100], button: "right" },
  { at: [250, 250], button: "left", clicks: 2 },
  { at: [250, 50], wheel: [0, -120] }, { at: [50, 250], wheel: [0, 120] }, { at: [10, 10], wheel: [-120, 0] }, { at: [490, 490], wheel: [120, 0] },
  { at: [50, 50], dragTo: [450, 450] },
];

const IGNORED_KEYS = ["a", "q", "Z", "1", "Enter", " ", "Tab", "Backspace", "Delete", "ArrowLeft", "ArrowUp", "F1",
  "Home", "PageDown", "Insert"];

// The engines side by side, each engine's tests one after another: a
// browser spends much of a test waiting for the other processes' drawing.
describe("The page", { concurrency: engines.length }, () => {
  for (const engine of engines) {
    describe(`in ${engine}`, { concurrency: false, timeout: TEST_TIMEOUT_MS * 8 }, () => {
      const largestRatio = Math.max(...engineRecord(engine).ratios); // where a redisplay fills the most pixels
      test("shows the figure on load, titled as the window is, on a canvas of the window's size, with nothing in the console", { timeout: TEST_TIMEOUT_MS }, async () => {
        await withPage(engine, async (browser) => {
          console.log(`  ${engine}, picture: ${await showsFigure(browser)}`);
          assert.equal(await browser.evaluate("document.title"), EXPECTED.window.title);
          assert.deepEqual(await browser.evaluate(LAYOUT), SHOWN);
          assert.deepEqual(await browser.evaluate("[Module.canvas.width, Module.canvas.height]"), SIZE, "the canvas's pixels");
          // What the picture does not show: the clear colour's alpha, on a
          // canvas without one.
          assert.deepEqual(await browser.evaluate("[...Module.ctx.getParameter(Module.ctx.COLOR_CLEAR_VALUE)]"),
            EXPECTED.clearColour.map(Math.fround), "the clear colour");
          assertSilent(browser);
        });
      });

      test("ignores keys other than Escape", { timeout: TEST_TIMEOUT_MS }, async () => {
        await withPage(engine, async (browser) => {
          await showsFigure(browser);
          // Each key event has been handled by the page when pressing returns.
          for (const key of IGNORED_KEYS) await browser.pressKey(key);
          assert.equal(await browser.evaluate("document.getElementById('status').textContent"), "", "the page says Fractal ended");
          assert.deepEqual(summed((await browser.evaluate(REDISPLAY)).draws), FIGURE_DRAWN, "a redisplay's draw calls");
          await showsFigure(browser);
          assertSilent(browser);
        });
      });

      test("ignores the mouse: its buttons, its wheel and its motion over the canvas", { timeout: TEST_TIMEOUT_MS }, async () => {
        await withPage(engine, async (browser) => {
          await showsFigure(browser);
          await browser.usePointer(POINTER_STEPS);
          assert.equal(await browser.evaluate("document.getElementById('status').textContent"), "", "the page says Fractal ended");
          assert.deepEqual(await browser.evaluate(LAYOUT), SHOWN, "the canvas on the page");
          assert.deepEqual(summed((await browser.evaluate(REDISPLAY)).draws), FIGURE_DRAWN, "a redisplay's draw calls");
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

      test("draws one pixel per device pixel on a high-density screen, as the desktop does in a window that large", { timeout: TEST_TIMEOUT_MS }, async () => {
        for (const ratio of engineRecord(engine).ratios) {
          await withPage(engine, async (browser) => {
            await sharpAt(browser, ratio);
            assertSilent(browser);
          }, { ratio });
        }
      });

      test("draws one pixel per device pixel when loaded under the driver's emulation of a device's ratio, as a web developer's device mode sets it", { timeout: TEST_TIMEOUT_MS, skip: !engineRecord(engine).ratioChanges && `${engine}'s ratio is fixed when it starts` }, async () => {
        for (const ratio of engineRecord(engine).ratios) {
          await withPage(engine, async (browser) => {
            await sharpAt(browser, ratio);
            assertSilent(browser);
          }, { emulatedRatio: ratio });
        }
      });

      test("follows a change of the device pixel ratio with the page open, as zoom makes, and draws again", { timeout: TEST_TIMEOUT_MS, skip: !engineRecord(engine).ratioChanges && `${engine}'s ratio is fixed when it starts` }, async () => {
        await withPage(engine, async (browser) => {
          await showsFigure(browser);
          for (const ratio of [2, 1.5, 1]) {
            const shown = await browser.evaluate("window.fractalFrames.shown");
            await browser.setRatio(ratio);
            await sharpAt(browser, ratio, { after: shown });
          }
          assertSilent(browser);
        });
      });

      test("draws the whole figure into the largest drawing buffer that WebGL allows, where the screen asks for a larger one", { timeout: TEST_TIMEOUT_MS }, async () => {
        const ratio = largestRatio;
        await withPage(engine, async (browser) => {
          await browser.evaluate(`window.fractalFrames.after(0, ${PICTURE_TIMEOUT_MS})`);
          assert.deepEqual(await browser.evaluate(LAYOUT), SHOWN, "the canvas on the page");
          const largest = [SMALL_GPU_SIZE, SMALL_GPU_SIZE];
          assert.deepEqual(await browser.evaluate(RATIO_AND_BUFFER),
            [ratio, ...largest], "the ratio and the drawing buffer's pixels");
          assert.deepEqual(await browser.evaluate("[...Module.ctx.getParameter(Module.ctx.VIEWPORT)]"), [0, 0, ...largest], "the viewport");
          const path = join(scratch, `${engine}-drawing-buffer.png`);
          writeFileSync(path, await drawingBufferPng(browser));
          const { shown, figures } = await judgePicture(path);
          assert.ok(shown, `the drawing buffer does not hold the figure; its picture (${path}): ${figures}`);
          console.log(`  ${engine} at the ratio ${ratio}, clamped, drawing buffer: ${figures}`);
          assertSilent(browser);
        }, { ratio, url: smallGpuServer.url });
      });

      for (const ratio of [1, largestRatio]) test(`keeps the page's and the browser's memory flat across ${MEMORY_REDISPLAYS} redisplays at the device pixel ratio ${ratio}`, { timeout: TEST_TIMEOUT_MS }, async () => {
        await withPage(engine, async (browser) => {
          await showsFigure(browser, { ratio });
          const samples = [];
          for (let i = 0; i < MEMORY_REDISPLAYS; ++i) {
            assert.deepEqual(summed((await browser.evaluate(REDISPLAY)).draws), FIGURE_DRAWN, `redisplay ${i}'s draw calls`);
            const heap = await browser.evaluate("Module.HEAP8.length");
            samples.push({ ...browser.residentKiB(), heap });
          }
          await showsFigure(browser, { ratio });
          // The peak of the last ten redisplays stays within two
          // redisplays' uploads of the first ten's, in every process that
          // holds the page: the browsers' own processes now and then step
          // up by as much as 38 MiB (WebKit's web process, whichever way
          // the page uploads; Firefox's browser process). What a redisplay
          // kept would be kept 20 times over between the two: anything
          // over 3.2 MiB a redisplay fails, such as the 31 MiB that each
          // uploads (3,906,240 x, y pairs of floats, in pieces) or, at the
          // ratio 2, a drawing buffer's 4 MiB.
          const ALLOWANCE_MIB = 64;
          const MIB = 1024;
          const peak = (from, to, key) => Math.max(...samples.slice(from, to).map((s) => s[key]));
          const WINDOW = 10;
          const report = [];
          for (const key of [...engineRecord(engine).pageProcesses, "heap"]) {
            const missing = samples.findIndex((sample) => !(sample[key] > 0));
            assert.equal(missing, -1, `no ${key} memory in sample ${missing}: ${JSON.stringify(samples[missing])}`);
            const unit = key === "heap" ? 1024 * 1024 : MIB;
            const first = peak(0, WINDOW, key);
            const last = peak(MEMORY_REDISPLAYS - WINDOW, MEMORY_REDISPLAYS, key);
            report.push(`${key} ${(first / unit).toFixed(0)} -> ${(last / unit).toFixed(0)} MiB`);
            assert.ok(last <= first + ALLOWANCE_MIB * unit, `${key}: peak ${last / unit} MiB over the last ten redisplays, ${first / unit} MiB over the first ten`);
          }
          console.log(`  ${engine} at the ratio ${ratio}, memory, peak of the first and of the last ten of ${MEMORY_REDISPLAYS} redisplays: ${report.join(", ")}`);
          assertSilent(browser);
        }, ratio === 1 ? {} : { ratio });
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
          assert.deepEqual(summed((await browser.evaluate(REDISPLAY)).draws), FIGURE_DRAWN, "a redisplay's draw calls");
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
          [{ url: pathToFileURL(join(PAGE_FOLDER, "index.html")).href }, "run scripts/web.sh serve"],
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
