// The web page end to end in Debian's headless Chromium: the figure on
// load, held to OpenGL's allowance for lines (WebGL draws them by OpenGL
// ES's rule, the same diamond-exit rule); the title and the canvas; keys
// other than Escape ignored; Escape ending Fractal with status 0 and the
// page saying so; each redisplay one draw call of the whole figure; memory
// flat across redisplays; a plain message where WebGL or JavaScript is
// missing or the page was opened as a file; nothing at all in the console.
//
//   node --test tests/web/page_test.mjs      (scripts/web.sh test builds what it needs)
//
// FRACTAL_WEB_DIR names the page's folder (default build-web/), and
// FRACTAL_SCREENSHOT_TOOL the screenshot tool whose --check holds a picture to
// the allowance (default build-program/tools/fractal_screenshot, which
// scripts/web.sh test builds).

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

import { Browser, FIGURE_DRAWS, REDISPLAY, serveFolder } from "./browser.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const pageFolder = process.env.FRACTAL_WEB_DIR ?? join(root, "build-web");
const checker = process.env.FRACTAL_SCREENSHOT_TOOL ?? join(root, "build-program/tools/fractal_screenshot");

const PICTURE_TIMEOUT_MS = 60000; // a redisplay takes a second or two in SwiftShader; a loaded machine, longer
const ENDED = "Fractal has ended (exit status 0).";

let server;
let scratch;
before(async () => {
  server = await serveFolder(pageFolder);
  scratch = mkdtempSync(join(tmpdir(), "fractal-web-"));
});
after(async () => {
  await server?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// The page opened in a new browser, with everything that its console and
// the browser's log say collected as it runs: a message of any kind counts
// against the page, which should say nothing.
async function openPage(flags = [], { scripts = true, url = server.url } = {}) {
  const browser = await Browser.launch(flags);
  const messages = [];
  browser.on((method, params) => {
    if (method === "Runtime.exceptionThrown") {
      messages.push(`uncaught: ${params.exceptionDetails.exception?.description ?? params.exceptionDetails.text}`);
    } else if (method === "Runtime.consoleAPICalled") {
      const text = params.args.map((a) => a.value ?? a.description).join(" ");
      messages.push(`console.${params.type}: ${text}`);
    } else if (method === "Log.entryAdded" && params.entry.level !== "verbose") {
      messages.push(`log (${params.entry.level}): ${params.entry.text} ${params.entry.url ?? ""}`);
    }
  });
  await browser.send("Runtime.enable");
  await browser.send("Log.enable");
  await browser.send("Page.enable");
  if (!scripts) await browser.send("Emulation.setScriptExecutionDisabled", { value: true });
  const loaded = browser.waitFor("Page.loadEventFired");
  await browser.send("Page.navigate", { url });
  await loaded;
  return { browser, messages };
}

// Runs `use` with the page opened in a new browser, and closes the browser
// however it ends.
async function withPage(use, flags = [], options = {}) {
  const page = await openPage(flags, options);
  try {
    await use(page);
  } finally {
    await page.browser.close();
  }
}

// Waits until the canvas shows the figure; returns the fit's figures.
async function waitForFigure(browser) {
  const last = await browser.waitForFigure(checker, scratch, PICTURE_TIMEOUT_MS);
  assert.ok(last.shown, `the canvas did not show the figure within ${PICTURE_TIMEOUT_MS / 1000} s; its last picture: ${last.figures}`);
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

async function pressKey(browser, key, code, keyCode) {
  for (const type of ["keyDown", "keyUp"]) {
    await browser.send("Input.dispatchKeyEvent", {
      type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
      text: type === "keyDown" && key.length === 1 ? key : undefined,
    });
  }
}

describe("The page in Chromium", { concurrency: false }, () => {
  test("shows the figure on load, titled Fractal, on a 500x500 canvas, with nothing in the console", async () => {
    await withPage(async ({ browser, messages }) => {
      const figures = await waitForFigure(browser);
      console.log(`  picture: ${figures}`);
      assert.equal(await browser.evaluate("document.title"), "Fractal");
      assert.deepEqual(await browser.evaluate("(() => { const c = document.getElementById('canvas'); return [c.width, c.height, c.clientWidth, c.clientHeight]; })()"), [500, 500, 500, 500]);
      assert.equal(await browser.evaluate("document.getElementById('hint').textContent"), "Press Escape to end Fractal.");
      assert.deepEqual(messages, []);
    });
  });

  test("ignores keys other than Escape", async () => {
    await withPage(async ({ browser, messages }) => {
      await waitForFigure(browser);
      const keys = [["a", "KeyA", 65], ["q", "KeyQ", 81], ["Z", "KeyZ", 90], ["1", "Digit1", 49], ["Enter", "Enter", 13],
        [" ", "Space", 32], ["Tab", "Tab", 9], ["Backspace", "Backspace", 8], ["Delete", "Delete", 46],
        ["ArrowLeft", "ArrowLeft", 37], ["ArrowUp", "ArrowUp", 38], ["F1", "F1", 112], ["Home", "Home", 36],
        ["PageDown", "PageDown", 34], ["Insert", "Insert", 45]];
      // Each key event has been handled by the page when dispatching returns.
      for (const [key, code, keyCode] of keys) await pressKey(browser, key, code, keyCode);
      assert.equal(await browser.evaluate("document.getElementById('status').textContent"), "", "the page says Fractal ended");
      assert.deepEqual((await browser.evaluate(REDISPLAY)).draws, FIGURE_DRAWS, "a redisplay's draw calls");
      await waitForFigure(browser);
      assert.deepEqual(messages, []);
    });
  });

  test("ends Fractal on Escape with exit status 0, saying so, with nothing thrown uncaught", async () => {
    await withPage(async ({ browser, messages }) => {
      await waitForFigure(browser);
      await pressKey(browser, "Escape", "Escape", 27);
      await waitForStatus(browser, ENDED);
      assert.equal(await browser.evaluate("document.getElementById('canvas').hidden"), true);
      // Keys after the end change nothing.
      await pressKey(browser, "Escape", "Escape", 27);
      await pressKey(browser, "a", "KeyA", 65);
      assert.equal(await browser.evaluate("document.getElementById('status').textContent"), ENDED);
      assert.deepEqual(messages, []);
    });
  });

  test("keeps the page's and the browser's memory flat across 50 redisplays", async () => {
    await withPage(async ({ browser, messages }) => {
      await waitForFigure(browser);
      const samples = [];
      for (let i = 0; i < 50; ++i) {
        assert.deepEqual((await browser.evaluate(REDISPLAY)).draws, FIGURE_DRAWS, `redisplay ${i}'s draw calls`);
        const heap = await browser.evaluate("Module.HEAP8.length");
        samples.push({ ...browser.residentKiB(), heap });
      }
      await waitForFigure(browser);
      // Each redisplay sends one 31 MiB batch (3,906,240 x, y pairs of
      // floats); a buffer kept per redisplay would add that much each time.
      // The peak of the last ten redisplays stays within one such batch of
      // the first ten's, in every process.
      const MIB = 1024;
      const peak = (from, to, key) => Math.max(...samples.slice(from, to).map((s) => s[key]));
      const report = [];
      for (const key of ["browser", "renderer", "gpu-process", "heap"]) {
        const missing = samples.findIndex((sample) => !(sample[key] > 0));
        assert.equal(missing, -1, `no ${key} memory in sample ${missing}: ${JSON.stringify(samples[missing])}`);
        const unit = key === "heap" ? 1024 * 1024 : MIB;
        const first = peak(0, 10, key);
        const last = peak(40, 50, key);
        report.push(`${key} ${(first / unit).toFixed(0)} -> ${(last / unit).toFixed(0)} MiB`);
        assert.ok(last <= first + 32 * unit, `${key}: peak ${last / unit} MiB over the last ten redisplays, ${first / unit} MiB over the first ten`);
      }
      console.log(`  memory, peak of the first and of the last ten of 50 redisplays: ${report.join(", ")}`);
      assert.deepEqual(messages, []);
    });
  });

  test("says in plain words when WebGL or JavaScript is missing, or when it is opened as a file", async () => {
    for (const [flags, options, expected] of [
      [["--disable-webgl"], {}, "Fractal needs WebGL, which this browser does not offer."],
      [[], { scripts: false }, "this browser has JavaScript turned off"],
      [[], { url: pathToFileURL(join(pageFolder, "index.html")).href }, "run scripts/web.sh serve"],
    ]) {
      await withPage(async ({ browser, messages }) => {
        const text = await browser.evaluate("document.body.innerText");
        assert.match(text, new RegExp(expected.replace(/[.]/g, "\\.")));
        assert.deepEqual(messages, []);
      }, flags, options);
    }
  });
});
