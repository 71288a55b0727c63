// The web page in Debian's three browser engines, behind one interface, so
// that the page's tests and its benchmark are the same whatever the engine:
//   - Chromium, headless, driven by puppeteer-core over the DevTools
//     protocol through a pipe, with WebGL through SwiftShader or Mesa's
//     llvmpipe;
//   - Firefox ESR, headless, driven by puppeteer-core over WebDriver BiDi;
//   - WebKitGTK's MiniBrowser, driven by selenium-webdriver through
//     WebKitWebDriver (W3C WebDriver).
// Firefox and WebKit offer WebGL only on an X display: they get a private
// Xvfb (startXServer). Every launch and every call to a browser has a
// limit, and every process started here ends with the process that started
// it, however that ends: setpriv (util-linux) asks the kernel to kill it
// when its parent dies.

import { spawn, spawnSync } from "node:child_process";
import { accessSync, constants, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { delimiter, extname, join, normalize, sep } from "node:path";

import { PNG } from "pngjs";
import puppeteer from "puppeteer-core";
import { Builder, By, Key } from "selenium-webdriver";
import { waitForServer } from "selenium-webdriver/http/util.js";
import { findFreePort } from "selenium-webdriver/net/portprober.js";

export const ENGINES = ["chromium", "firefox", "webkit"];

// How long a browser may take to start, and to answer one call: a
// redisplay takes a second or two in SwiftShader; a loaded machine, longer.
export const LAUNCH_TIMEOUT_MS = 60000;
export const ANSWER_TIMEOUT_MS = 60000;

// What one redisplay of the figure draws: all its vertices as lines, in one
// call.
export const FIGURE_DRAWS = [[1 /* LINES */, 0, 3906240]];

// Asks the page's program for a redisplay, as an exposure does on a
// desktop, and waits until it has been drawn: GLUT draws in the next
// animation frame, before this frame callback, and reading a pixel waits for
// the GPU. Gives the milliseconds until the callback ran (JavaScript,
// WebAssembly and the WebGL calls) and until WebGL had drawn, and the draw
// calls that the redisplay made, as [mode, first, count].
export const REDISPLAY = `new Promise((done) => {
  const gl = Module.ctx;
  const draws = [];
  gl.drawArrays = function (mode, first, count) {
    draws.push([mode, first, count]);
    return WebGLRenderingContext.prototype.drawArrays.call(this, mode, first, count);
  };
  const start = performance.now();
  Module._glutPostRedisplay();
  requestAnimationFrame(() => {
    const called = performance.now();
    delete gl.drawArrays;
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    done({ frameMs: called - start, drawnMs: performance.now() - start, draws });
  });
})`;

// Served in front of the page's own scripts (serveFolder's head), so that
// a test waits for a redisplay drawn instead of taking pictures until one
// looks right: counts the animation frames in which something was drawn on
// the page's canvas, as shown once the browser has begun the next frame.
// window.fractalFrames.after(n, ms) resolves once more than n have been
// shown, or rejects after ms.
export const FRAMES = `(() => {
  let drawing = false;
  const drawArrays = WebGLRenderingContext.prototype.drawArrays;
  WebGLRenderingContext.prototype.drawArrays = function (...args) {
    if (this.canvas && this.canvas.id === "canvas") drawing = true;
    return drawArrays.apply(this, args);
  };
  let waiting = [];
  const frames = (window.fractalFrames = {
    shown: 0,
    after: (count, ms) => new Promise((resolve, reject) => {
      if (frames.shown > count) return resolve(frames.shown);
      const timer = setTimeout(() => reject(new Error("no frame drawn on the canvas within " + ms / 1000 + " s")), ms);
      waiting.push({ count, done: () => { clearTimeout(timer); resolve(frames.shown); } });
    }),
  });
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((time) => {
    drawing = false;
    try {
      callback(time);
    } finally {
      if (drawing) {
        request(() => {
          frames.shown++;
          const ready = waiting.filter((w) => frames.shown > w.count);
          waiting = waiting.filter((w) => frames.shown <= w.count);
          for (const w of ready) w.done();
        });
      }
    }
  });
})();`;

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

// Serves the files directly in `folder` (no subfolders, nothing outside
// it) on 127.0.0.1 at a port that the system picks; `head`, a script to run
// before the page's own (the benchmark's timing), goes first in the page's
// head.
export async function serveFolder(folder, { head = "" } = {}) {
  const server = createServer((request, response) => {
    let name;
    try {
      name = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^\/+/, "") || "index.html";
    } catch {
      response.writeHead(400).end();
      return;
    }
    const type = TYPES[extname(name)];
    if (name.includes(sep) || name.startsWith(".") || !type) {
      response.writeHead(404).end();
      return;
    }
    let body;
    try {
      body = readFileSync(join(folder, name));
      if (head && name === "index.html") body = body.toString("utf8").replace("<head>", `<head>\n<script>${head}</script>`);
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" }).end(body);
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  // Closing drops the browsers' open connections too, so that none can keep
  // the server waiting.
  const close = () => new Promise((done) => {
    server.close(done);
    server.closeAllConnections();
  });
  return { url: `http://127.0.0.1:${server.address().port}/`, close };
}

// The full path of a program on the PATH (puppeteer wants one), or the name
// itself if there is none, so that starting it says what is missing.
function onPath(program) {
  if (program.includes("/")) return program;
  for (const folder of (process.env.PATH ?? "").split(delimiter)) {
    try {
      accessSync(join(folder, program), constants.X_OK);
      return join(folder, program);
    } catch { /* not in this folder */ }
  }
  return program;
}

// The command that starts `command` so that it ends with this process.
const endingWithUs = (command) => [onPath("setpriv"), ["--pdeathsig", "KILL", "--", onPath(command[0]), ...command.slice(1)]];

// Rejects with "`what` ... within N s" if `promise` has not settled in
// time, after calling `onTimeout`.
async function limited(promise, ms, what, onTimeout = () => {}) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => {
      onTimeout();
      reject(new Error(`${what} within ${ms / 1000} s`));
    }, ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

// Waits until `child` has ended, and ends it for certain if it has not
// within `ms` of SIGTERM.
async function endProcess(child, ms = 10000) {
  if (child.exitCode !== null || child.signalCode !== null || !(child.pid > 0)) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const kill = setTimeout(() => child.kill("SIGKILL"), ms);
  await ended;
  clearTimeout(kill);
}

// A private X server without a screen, on a display number that it picks
// itself, for the browsers that need one.
export async function startXServer() {
  const [program, args] = endingWithUs(["Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"]);
  const child = spawn(program, args, { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  let said = "";
  child.stderr.on("data", (chunk) => { said = (said + chunk).slice(-2000); });
  const display = await limited(new Promise((resolve, reject) => {
    let number = "";
    child.stdio[3].on("data", (chunk) => {
      number += chunk;
      if (number.includes("\n")) resolve(`:${number.trim()}`);
    });
    child.once("error", (error) => reject(new Error(`cannot start Xvfb: ${error.message}`)));
    child.once("exit", () => reject(new Error(`Xvfb ended at once: ${said.trim()}`)));
  }), 30000, "Xvfb gave no display number", () => child.kill("SIGKILL"));
  return { display, pid: child.pid, close: () => endProcess(child) };
}

// The processes under `pid`, with their command lines' words, from /proc
// (Chromium and Firefox rewrite their children's as one string).
export function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* the process has ended */ }
  }
  const tree = [];
  const walk = (id) => {
    try {
      tree.push({ pid: id, command: readFileSync(`/proc/${id}/cmdline`, "utf8").split(/[\0 ]/).filter(Boolean) });
    } catch { /* the process has ended */ }
    for (const child of children.get(id) ?? []) walk(child);
  };
  if (pid > 0) walk(pid);
  return tree;
}

// The resident memory of a process, in KiB, or 0 once it has ended.
function residentOf(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// Each engine's own: how it is started, what its processes are, and what
// its flags or settings turn off.
const CHROMIUM_FLAGS = [
  "--headless",
  // Its sandbox cannot run as root, so only root goes without it.
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
  "--no-first-run",
  // No background connections, which a closed network refuses.
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-quic",
  "--disable-extensions",
  "--disable-breakpad",
  "--window-size=800,700",
];
const CHROMIUM_RENDERERS = {
  swiftshader: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
  llvmpipe: ["--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist"],
};

// A process's type within its browser, from its command line.
const PROCESS_TYPES = {
  chromium: (command) => command.find((a) => a.startsWith("--type="))?.slice(7) ?? "browser",
  // Firefox's child processes end their command line with their type (tab,
  // gpu, socket, rdd, utility).
  firefox: (command) => (command.includes("-contentproc") ? command[command.length - 1] : "browser"),
  webkit: (command) => ({ MiniBrowser: "browser", WebKitWebProcess: "web", WebKitNetworkProcess: "network",
    WebKitGPUProcess: "gpu", WebKitWebDriver: "driver" })[command[0]?.split("/").pop()] ?? "other",
};

// The processes whose memory must stay flat, by engine: those that hold the
// page and its WebGL.
export const PAGE_PROCESSES = {
  chromium: ["browser", "renderer", "gpu-process"],
  firefox: ["browser", "tab"],
  webkit: ["browser", "web"],
};

// WebDriver's codes for the keys that the tests press, by their names in
// puppeteer.
const WEBDRIVER_KEYS = {
  Escape: Key.ESCAPE, Enter: Key.ENTER, Tab: Key.TAB, Backspace: Key.BACK_SPACE, Delete: Key.DELETE,
  ArrowLeft: Key.ARROW_LEFT, ArrowUp: Key.ARROW_UP, F1: Key.F1, Home: Key.HOME, PageDown: Key.PAGE_DOWN,
  Insert: Key.INSERT,
};

// The MiniBrowser that WebKitWebDriver starts, in the machine's multiarch
// folder (/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/ on amd64).
function miniBrowser() {
  for (const multiarch of readdirSync("/usr/lib")) {
    const path = `/usr/lib/${multiarch}/webkit2gtk-4.1/MiniBrowser`;
    try {
      accessSync(path, constants.X_OK);
      return path;
    } catch { /* not this folder */ }
  }
  return "MiniBrowser"; // not installed: WebKitWebDriver says so
}

// Starts a browser of `engine` with an empty profile.
//   display     the X display, for Firefox and WebKit;
//   renderer    Chromium's WebGL: "swiftshader" (the default) or "llvmpipe";
//   webgl, javascript   false turns them off;
//   command     another program to start in the browser's place (tests of
//               this module), and the limits launchTimeoutMs and
//               answerTimeoutMs.
export async function launchBrowser(engine, options = {}) {
  const {
    display, renderer = "swiftshader", webgl = true, javascript = true, command,
    launchTimeoutMs = LAUNCH_TIMEOUT_MS, answerTimeoutMs = ANSWER_TIMEOUT_MS,
  } = options;
  if (engine === "webkit") {
    return WebKitBrowser.launch({ display, webgl, javascript, command, launchTimeoutMs, answerTimeoutMs });
  }
  const common = {
    ignoreDefaultArgs: true, timeout: launchTimeoutMs, protocolTimeout: answerTimeoutMs,
    handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false, // the process-wide setpriv covers these
  };
  let browser;
  if (engine === "chromium") {
    const flags = [...CHROMIUM_FLAGS, ...CHROMIUM_RENDERERS[renderer], ...(webgl ? [] : ["--disable-webgl"])];
    const [program, args] = endingWithUs([...(command ?? ["chromium"]), ...flags, "about:blank"]);
    browser = await puppeteer.launch({ ...common, executablePath: program, args, pipe: true });
  } else if (engine === "firefox") {
    const [program, args] = endingWithUs([...(command ?? ["firefox-esr"]), "--headless"]);
    browser = await puppeteer.launch({
      ...common, browser: "firefox", executablePath: program, args,
      env: { ...process.env, ...(display ? { DISPLAY: display } : {}) },
      extraPrefsFirefox: { ...(webgl ? {} : { "webgl.disabled": true }), ...(javascript ? {} : { "javascript.enabled": false }) },
    });
  } else {
    throw new Error(`no browser engine ${engine}: ${ENGINES.join(", ")}`);
  }
  try {
    const [page] = await browser.pages();
    return new PuppeteerBrowser(engine, browser, page ?? await browser.newPage(), { javascript, answerTimeoutMs });
  } catch (error) {
    await browser.close().catch(() => {});
    throw error;
  }
}

// What every engine's browser offers the tests.
class Browser {
  constructor(engine, answerTimeoutMs) {
    this.engine = engine;
    this.answerTimeoutMs = answerTimeoutMs;
    // What the page's console and the browser's log say as it runs, or null
    // where the engine does not report them.
    this.messages = [];
  }

  // The resident memory of the browser's processes, in KiB, by process type.
  residentKiB() {
    const byType = {};
    for (const { pid, command } of processTree(this.pid)) {
      const type = PROCESS_TYPES[this.engine](command);
      byType[type] = (byType[type] ?? 0) + residentOf(pid);
    }
    return byType;
  }
}

class PuppeteerBrowser extends Browser {
  constructor(engine, browser, page, { javascript, answerTimeoutMs }) {
    super(engine, answerTimeoutMs);
    this.browser = browser;
    this.page = page;
    this.javascript = javascript;
    this.pid = browser.process()?.pid ?? 0;
    this.listen();
  }

  // Keeps what the page's console says and what it throws uncaught.
  listen() {
    this.page.on("console", (message) => this.messages.push(`console.${message.type()}: ${message.text()}`));
    this.page.on("pageerror", (error) => this.messages.push(`uncaught: ${error.message ?? error}`));
  }

  // A new page in a new browser context (no cookies, storage or cache of
  // the pages before it), in place of the page before, which is closed.
  async freshPage() {
    const context = await this.browser.createBrowserContext();
    const page = await context.newPage();
    await this.context?.close().catch(() => {});
    await this.page?.close().catch(() => {});
    this.context = context;
    this.page = page;
    this.messages = [];
    this.listen();
  }

  async goto(url) {
    if (!this.javascript && this.engine === "chromium") await this.page.setJavaScriptEnabled(false);
    await this.page.goto(url, { waitUntil: "load", timeout: this.answerTimeoutMs });
  }

  // The value of a JavaScript expression in the page, promises awaited.
  evaluate(expression) { return this.page.evaluate(expression); }

  // Presses and releases a key, by puppeteer's name for it ("Escape", "a").
  async pressKey(name) { await this.page.keyboard.press(name); }

  // The page's text as it shows it, also with its JavaScript turned off.
  text() { return this.page.$eval("body", (body) => body.innerText); }

  async canvasPng() {
    const canvas = await this.page.$("#canvas");
    if (!canvas) throw new Error("the page has no canvas");
    return Buffer.from(await canvas.screenshot({ type: "png" }));
  }

  async close() {
    await this.browser.close().catch(() => {});
    // A browser that did not end on being asked to ends now.
    const process = this.browser.process();
    if (process) await endProcess(process);
  }
}

class WebKitBrowser extends Browser {
  // WebKitWebDriver, started here so that it ends with this process, and a
  // session with the MiniBrowser that it starts.
  static async launch({ display, webgl, javascript, command, launchTimeoutMs, answerTimeoutMs }) {
    const port = await findFreePort();
    const [program, args] = endingWithUs([...(command ?? ["WebKitWebDriver"]), `--port=${port}`]);
    const child = spawn(program, args, {
      stdio: ["ignore", "ignore", "pipe"],
      env: { ...process.env, ...(display ? { DISPLAY: display } : {}) },
    });
    const browser = new WebKitBrowser(child, answerTimeoutMs);
    try {
      await limited(new Promise((resolve, reject) => {
        child.once("spawn", resolve);
        child.once("error", reject);
      }), launchTimeoutMs, `${args[3]} did not start`);
      const url = `http://127.0.0.1:${port}`;
      await limited(waitForServer(url, launchTimeoutMs), launchTimeoutMs + 1000, `${args[3]} did not answer`);
      const settings = [...(webgl ? [] : ["--enable-webgl=false"]), ...(javascript ? [] : ["--enable-javascript=false"])];
      browser.driver = await browser.call(new Builder().usingServer(url).withCapabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": { binary: miniBrowser(), args: ["--automation", ...settings] },
      }).build(), "start MiniBrowser");
      await browser.call(browser.driver.manage().setTimeouts({ script: answerTimeoutMs, pageLoad: answerTimeoutMs }), "set its limits");
      return browser;
    } catch (error) {
      await browser.close();
      throw error;
    }
  }

  constructor(child, answerTimeoutMs) {
    super("webkit", answerTimeoutMs);
    this.child = child;
    this.pid = child.pid;
    this.messages = null; // WebKitWebDriver does not report the console
    this.said = "";
    child.stderr.on("data", (chunk) => { this.said = (this.said + chunk).slice(-2000); });
  }

  // A WebDriver call, given up on, with the browser ended, if it has not
  // answered in time.
  call(promise, what) {
    return limited(promise, this.answerTimeoutMs, `the browser did not ${what}`, () => this.child.kill("SIGKILL"));
  }

  async goto(url) { await this.call(this.driver.get(url), `load ${url}`); }

  // A new page in place of the page before: an empty document first, so
  // that the page before is unloaded. (WebKitWebDriver reports no console.)
  async freshPage() { await this.goto("about:blank"); }

  async evaluate(expression) {
    const answer = await this.call(this.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${expression})).then((value) => done({ value }), (error) => done({ error: String(error) }));`),
    "evaluate a script");
    if (answer.error !== undefined) throw new Error(`${expression}: ${answer.error}`);
    return answer.value;
  }

  text() { return this.call(this.driver.findElement(By.css("body")).getText(), "give the page's text"); }

  async pressKey(name) {
    const key = WEBDRIVER_KEYS[name] ?? name;
    await this.call(this.driver.actions({ async: true }).keyDown(key).keyUp(key).perform(), `press ${name}`);
  }

  // WebKit's picture of an element is wrong for a WebGL canvas, so this
  // crops the viewport's picture to the canvas.
  async canvasPng() {
    const box = await this.evaluate(`(() => {
      const canvas = document.getElementById('canvas');
      if (!canvas) return null;
      canvas.scrollIntoView();
      const r = canvas.getBoundingClientRect();
      return [r.x, r.y, r.width, r.height];
    })()`);
    if (!box) throw new Error("the page has no canvas");
    const viewport = PNG.sync.read(Buffer.from(await this.call(this.driver.takeScreenshot(), "take a picture"), "base64"));
    const [x, y, width, height] = box.map(Math.round);
    const canvas = new PNG({ width, height });
    PNG.bitblt(viewport, canvas, x, y, width, height, 0, 0);
    return PNG.sync.write(canvas);
  }

  async close() {
    if (this.driver) await limited(this.driver.quit(), 10000, "quit").catch(() => {});
    // MiniBrowser and its helpers end with WebKitWebDriver's session; any
    // left over end here.
    for (const { pid } of processTree(this.pid).slice(1).reverse()) {
      try { process.kill(pid, "SIGKILL"); } catch { /* it has ended */ }
    }
    await endProcess(this.child);
  }
}

// Waits until more than `after` frames have been drawn on the page's canvas
// and shown (the page must be served with FRAMES), then takes a picture of
// the canvas into `folder` and judges it, as the screenshot tool's --check
// (`checker`) judges it and `exact`, if given, accepts it; a picture taken as
// the frame was being shown gets two more chances, each an animation frame
// later. Gives whether it showed the figure, and the last picture's figures
// and path. Only the wait for the frame can take long, up to `timeoutMs`: a
// wrong figure fails in the time a picture takes.
export async function waitForFigure(browser, checker, folder, { timeoutMs, exact = null, after = 0 }) {
  await browser.evaluate(`window.fractalFrames.after(${after}, ${Math.min(timeoutMs, browser.answerTimeoutMs - 5000)})`);
  let last;
  for (let attempt = 0; attempt < 3 && !last?.shown; ++attempt) {
    if (attempt > 0) await browser.evaluate("new Promise((shown) => requestAnimationFrame(() => shown()))");
    const png = await browser.canvasPng();
    const path = join(folder, `${browser.engine}-canvas-${++pictureCount}.png`);
    writeFileSync(path, png);
    const run = spawnSync(checker, ["--check", path], { encoding: "utf8", timeout: ANSWER_TIMEOUT_MS });
    if (run.error) throw new Error(`cannot run ${checker} --check: ${run.error.message}`);
    const figures = (run.stdout + run.stderr).trim();
    const differing = run.status === 0 && exact ? differingPixels(png, exact) : 0;
    last = { shown: run.status === 0 && differing === 0, figures: exact ? `${figures}; ${differing} pixels differ from the reference` : figures, path };
  }
  return last;
}
let pictureCount = 0;

// How many pixels of two PNG pictures of the same size differ in colour.
export function differingPixels(png, otherPng) {
  const a = PNG.sync.read(png);
  const b = PNG.sync.read(otherPng);
  if (a.width !== b.width || a.height !== b.height) return a.width * a.height;
  let count = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) count++;
  }
  return count;
}
