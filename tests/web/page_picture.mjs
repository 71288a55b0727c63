// Saves a picture of the web page's canvas, pixel for pixel, once a frame
// has been drawn on it and shown and the screenshot tool finds the whole
// figure in it, within OpenGL's allowance (as the page's tests judge it);
// fails, saving nothing, if it does not. The page's reference picture for
// an OpenGL driver or Mesa version that has none yet
// (tests/fixtures/<driver>-mesa-<version>/page-500x500.png, taken in an
// engine that draws WebGL through the machine's Mesa).
//
//   node tests/web/page_picture.mjs OUT.png [ENGINE]
//
// ENGINE is one of tests/web/engines.json's (default firefox). Run it after
// scripts/web.sh test, which builds the page and the screenshot tool and
// installs the browsers' drivers; FRACTAL_WEB_DIR names the page's folder
// (default build-web/), FRACTAL_SCREENSHOT_TOOL the tool, which runs the
// private X server and judges the picture (default
// build-tools/tools/fractal_screenshot).

import { copyFileSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { ENGINES, engineRecord } from "./engines.mjs";

// -h and --help show the comment above; other arguments than these are
// refused.
const args = process.argv.slice(2);
const usage = () => readFileSync(fileURLToPath(import.meta.url), "utf8").match(/^(?:\/\/.*\n)+/)[0].replace(/^\/\/ ?/gm, "");
if (args.some((arg) => arg === "-h" || arg === "--help")) {
  process.stdout.write(usage());
  process.exit(0);
}
const [out, engine = "firefox"] = args;
if (args.length < 1 || args.length > 2 || out.startsWith("-") || !ENGINES.includes(engine)) {
  process.stderr.write(`page_picture.mjs: it takes a picture's path and an engine, not ${args.join(" ") || "nothing"}\n\n${usage()}`);
  process.exit(2);
}
const { launchBrowser, waitForFigure } = await import("./browsers.mjs");
const { FRAMES } = await import("./page_scripts.mjs");
const { startXServer } = await import("./screenshot_tool.mjs");
const { PAGE_FOLDER, serveFolder } = await import("./serve.mjs");

const server = await serveFolder(PAGE_FOLDER, { head: FRAMES });
const xServer = engineRecord(engine).needsXServer ? await startXServer() : null;
const scratch = mkdtempSync(join(tmpdir(), "fractal-page-picture-"));
let browser;
try {
  browser = await launchBrowser(engine, { display: xServer?.display });
  await browser.goto(server.url);
  const last = await waitForFigure(browser, scratch, { timeoutMs: 50000 });
  if (!last.shown) {
    process.stderr.write(`page_picture.mjs: the canvas in ${engine} does not show the figure, so nothing is saved: ${last.figures}\n`);
    process.exitCode = 1;
  } else {
    copyFileSync(last.path, out);
    console.log(`${out}: the canvas in ${engine}: ${last.figures}`);
  }
} finally {
  await browser?.close();
  await server.close();
  await xServer?.close();
  rmSync(scratch, { recursive: true, force: true });
}
