// The page in each browser engine (engines.mjs), behind one interface, so
// that the page's tests and its benchmark are the same whatever the engine:
//   - Chromium, headless, driven by puppeteer-core over the DevTools
//     protocol through a pipe, with WebGL through SwiftShader or Mesa's
//     llvmpipe;
//   - Firefox ESR, headless, driven by puppeteer-core over WebDriver BiDi;
//   - WebKitGTK's MiniBrowser, driven by selenium-webdriver through
//     WebKitWebDriver (W3C WebDriver).
// Every launch and every call to a browser has a limit, and every process
// started here ends with the process that started it (processes.mjs).

import { existsSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { PNG } from "pngjs";
import puppeteer, { PuppeteerError } from "puppeteer-core";
import { Builder, Button, By, Key, error as webDriverErrors } from "selenium-webdriver";
import { waitForServer } from "selenium-webdriver/http/util.js";
import { findFreePort } from "selenium-webdriver/net/portprober.js";

import { ENGINES, engineRecord } from "./engines.mjs";
import { REDISPLAY_PIXELS } from "./page_scripts.mjs";
import { Unanswered, endProcess, endingWithUs, limited, processTree, residentKiBByKind, spawnEndingWithUs } from "./processes.mjs";
import { judgePicture } from "./screenshot_tool.mjs";

// How long a browser may take to start, and to answer one call: a
// redisplay takes a second or two in SwiftShader; a loaded machine, longer.
export const LAUNCH_TIMEOUT_MS = 60000;
export const ANSWER_TIMEOUT_MS = 60000;

// Whether an error says that a browser did not start or answer, rather
// than what a test found: a limit reached, or the driver's own failure.
export const browserFailed = (error) =>
  error instanceof Unanswered || error instanceof PuppeteerError || error instanceof webDriverErrors.WebDriverError;

// Chromium's flags: headless, and no background connections, which a
// closed network refuses; its sandbox cannot run as root, so only root goes
// without it. Then its WebGL renderers' own.
const CHROMIUM_FLAGS = [
  "--headless",
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
  "--no-first-run",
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

// What puppeteer's launches share: its limits, its viewport at the device
// pixel ratio asked for, and no signal handlers of its own (the processes
// end with this one anyway).
const puppeteerOptions = ({ launchTimeoutMs, answerTimeoutMs, ratio }) => ({
  ignoreDefaultArgs: true, timeout: launchTimeoutMs, protocolTimeout: answerTimeoutMs,
  defaultViewport: { width: 800, height: 600, deviceScaleFactor: ratio },
  handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false,
});

// puppeteer.launch, which ends the browser at once when the launch fails
// (puppeteer itself first gives a browser that never connected 5 s to
// end by itself, and a busy machine more, before it kills it).
async function launchPuppeteer(options) {
  const abort = new AbortController();
  try {
    return await puppeteer.launch({ ...options, signal: abort.signal });
  } catch (error) {
    abort.abort(); // puppeteer kills the browser's process group
    throw error;
  }
}

// Each engine's code: how it starts, given launchBrowser's options and its
// program, and the type of one of its processes (as processes.mjs gives
// them), from its program and command line.
const ADAPTERS = {
  chromium: {
    launch: async (options, program) => {
      const flags = [...CHROMIUM_FLAGS, ...CHROMIUM_RENDERERS[options.renderer], ...(options.webgl ? [] : ["--disable-webgl"]),
        ...(options.ratio === 1 ? [] : [`--force-device-scale-factor=${options.ratio}`])];
      const [path, args] = endingWithUs([...program, ...flags, "about:blank"]);
      return PuppeteerBrowser.start("chromium", await launchPuppeteer({ ...puppeteerOptions(options), executablePath: path, args, pipe: true }), options);
    },
    // Its helpers rewrite their command lines as one string.
    processType: ({ args }) => /(?:^| )--type=(\S+)/.exec(args.join(" "))?.[1] ?? "browser",
  },
  firefox: {
    launch: async (options, program) => {
      const [path, args] = endingWithUs([...program, "--headless"]);
      return PuppeteerBrowser.start("firefox", await launchPuppeteer({
        ...puppeteerOptions(options), browser: "firefox", executablePath: path, args,
        env: { ...process.env, ...(options.display ? { DISPLAY: options.display } : {}) },
        extraPrefsFirefox: {
          ...(options.webgl ? {} : { "webgl.disabled": true }), ...(options.javascript ? {} : { "javascript.enabled": false }),
          ...(options.ratio === 1 ? {} : { "layout.css.devPixelsPerPx": String(options.ratio) }),
        },
      }), options);
    },
    // Its child processes end their command line with their type (tab, gpu,
    // socket, rdd, utility), some rewritten as one string; the programs it
    // runs now and then (its crash reporter's clean-up) are not the browser.
    processType: ({ program, args }) => {
      const words = args.join(" ").split(" ");
      if (words.includes("-contentproc")) return words[words.length - 1];
      return program === engineRecord("firefox").program ? "browser" : program;
    },
  },
  webkit: {
    launch: (options, program) => WebKitBrowser.launch(options, program),
    processType: ({ program }) => ({ MiniBrowser: "browser", WebKitWebProcess: "web", WebKitNetworkProcess: "network",
      WebKitGPUProcess: "gpu", WebKitWebDriver: "driver" })[program] ?? "other",
  },
};
if (Object.keys(ADAPTERS).join() !== ENGINES.join()) {
  throw new Error(`browsers.mjs drives ${Object.keys(ADAPTERS).join(", ")}; engines.json has ${ENGINES.join(", ")}`);
}

// Starts a browser of `engine` with an empty profile.
//   display     the X display, for the engines that need one;
//   renderer    its WebGL renderer, one of its record's (the first by default);
//   webgl, javascript   false turns them off;
//   ratio       the device pixel ratio, 1 or one of its record's ratios;
//   command     another program to start in the browser's place (the
//               drivers' own tests), and the limits launchTimeoutMs and
//               answerTimeoutMs.
export function launchBrowser(engine, options = {}) {
  const record = engineRecord(engine);
  const settings = {
    display: undefined, webgl: true, javascript: true, ratio: 1,
    launchTimeoutMs: LAUNCH_TIMEOUT_MS, answerTimeoutMs: ANSWER_TIMEOUT_MS, ...options,
    renderer: options.renderer ?? record.renderers[0],
  };
  if (!record.renderers.includes(settings.renderer)) throw new Error(`${engine} has no renderer ${settings.renderer}`);
  if (settings.ratio !== 1 && !record.ratios.includes(settings.ratio)) throw new Error(`${engine} cannot be started at the device pixel ratio ${settings.ratio}`);
  return ADAPTERS[engine].launch(settings, options.command ?? [record.program]);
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
  residentKiB() { return residentKiBByKind(this.pid, ADAPTERS[this.engine].processType); }
}

class PuppeteerBrowser extends Browser {
  // The browser's first page, or a new one; the browser is closed if that
  // fails.
  static async start(engine, browser, { javascript, answerTimeoutMs }) {
    try {
      const [page] = await browser.pages();
      return new PuppeteerBrowser(engine, browser, page ?? await browser.newPage(), { javascript, answerTimeoutMs });
    } catch (error) {
      await browser.close().catch(() => {});
      throw error;
    }
  }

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

  // Opens `url`; with `emulatedRatio`, at that device pixel ratio by the
  // driver's emulation of a device, set before the page loads, as a web
  // developer's device mode sets it.
  async goto(url, { emulatedRatio } = {}) {
    if (!this.javascript && this.engine === "chromium") await this.page.setJavaScriptEnabled(false);
    if (emulatedRatio) await this.page.setViewport({ ...this.page.viewport(), deviceScaleFactor: emulatedRatio });
    await this.page.goto(url, { waitUntil: "load", timeout: this.answerTimeoutMs });
  }

  // The value of a JavaScript expression in the page, promises awaited.
  evaluate(expression) { return this.page.evaluate(expression); }

  // Presses and releases a key, by puppeteer's name for it ("Escape", "a").
  async pressKey(name) { await this.page.keyboard.press(name); }

  // Moves and clicks the mouse over the canvas, and turns its wheel: each
  // step of POINTER_STEPS' form, at a place in the canvas's CSS pixels.
  async usePointer(steps) {
    const canvas = await this.page.$("#canvas");
    if (!canvas) throw new Error("the page has no canvas");
    const box = await canvas.boundingBox();
    const { mouse } = this.page;
    const to = ([x, y]) => mouse.move(box.x + x, box.y + y);
    for (const step of steps) {
      await to(step.at);
      if (step.button) await mouse.click(box.x + step.at[0], box.y + step.at[1], { button: step.button, count: step.clicks ?? 1 });
      if (step.wheel) await mouse.wheel({ deltaX: step.wheel[0], deltaY: step.wheel[1] });
      if (step.dragTo) {
        await mouse.down();
        await mouse.move(box.x + step.dragTo[0], box.y + step.dragTo[1], { steps: 10 });
        await mouse.up();
      }
    }
  }

  // Changes the device pixel ratio with the page open, as zoom does (by the
  // driver's emulation of a device). Headless Chromium gives the page the
  // new ratio at once, but its layout (media queries, resize observers)
  // only once a picture of the page is taken, as it is here.
  async setRatio(ratio) {
    await this.page.setViewport({ ...this.page.viewport(), deviceScaleFactor: ratio });
    await this.page.screenshot({ clip: { x: 0, y: 0, width: 1, height: 1 } });
  }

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

// WebDriver's codes for the keys that the tests press, by their names in
// puppeteer.
const WEBDRIVER_KEYS = {
  Escape: Key.ESCAPE, Enter: Key.ENTER, Tab: Key.TAB, Backspace: Key.BACK_SPACE, Delete: Key.DELETE,
  ArrowLeft: Key.ARROW_LEFT, ArrowUp: Key.ARROW_UP, F1: Key.F1, Home: Key.HOME, PageDown: Key.PAGE_DOWN,
  Insert: Key.INSERT,
};

// WebDriver's buttons, by their names in puppeteer.
const WEBDRIVER_BUTTONS = { left: Button.LEFT, middle: Button.MIDDLE, right: Button.RIGHT };

// The MiniBrowser that WebKitWebDriver starts, in the machine's multiarch
// folder (/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/ on amd64).
function miniBrowser() {
  for (const multiarch of readdirSync("/usr/lib")) {
    const path = `/usr/lib/${multiarch}/webkit2gtk-4.1/MiniBrowser`;
    if (existsSync(path)) return path;
  }
  return "MiniBrowser"; // not installed: WebKitWebDriver says so
}

class WebKitBrowser extends Browser {
  // WebKitWebDriver, started here so that it ends with this process, and a
  // session with the MiniBrowser that it starts.
  static async launch({ display, webgl, javascript, ratio, launchTimeoutMs, answerTimeoutMs }, program) {
    const port = await findFreePort();
    // MiniBrowser takes its device pixel ratio from GTK's scale.
    const child = spawnEndingWithUs([...program, `--port=${port}`], {
      stdio: ["ignore", "ignore", "pipe"],
      env: { ...process.env, ...(display ? { DISPLAY: display } : {}), GDK_SCALE: String(ratio) },
    });
    const browser = new WebKitBrowser(child, answerTimeoutMs);
    try {
      await limited(new Promise((resolve, reject) => {
        child.once("spawn", resolve);
        child.once("error", reject);
      }), launchTimeoutMs, `${program[0]} did not start`);
      const url = `http://127.0.0.1:${port}`;
      await limited(waitForServer(url, launchTimeoutMs), launchTimeoutMs + 1000, `${program[0]} did not answer`);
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
  }

  // A WebDriver call, given up on, with the browser ended, if it has not
  // answered in time.
  call(promise, what) {
    return limited(promise, this.answerTimeoutMs, `the browser did not ${what}`, () => this.child.kill("SIGKILL"));
  }

  async goto(url, { emulatedRatio } = {}) {
    if (emulatedRatio) throw new Error("WebKitWebDriver cannot emulate a device's pixel ratio");
    await this.call(this.driver.get(url), `load ${url}`);
  }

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

  // WebDriver places the pointer relative to an element's centre.
  async usePointer(steps) {
    const canvas = await this.call(this.driver.findElement(By.id("canvas")), "find the canvas");
    const [width, height] = await this.evaluate("(() => { const c = document.getElementById('canvas'); return [c.offsetWidth, c.offsetHeight]; })()");
    const at = ([x, y]) => ({ origin: canvas, x: Math.round(x - width / 2), y: Math.round(y - height / 2) });
    for (const step of steps) {
      let actions = this.driver.actions({ async: true }).move(at(step.at));
      if (step.button) {
        const button = WEBDRIVER_BUTTONS[step.button];
        for (let i = 0; i < (step.clicks ?? 1); ++i) actions = actions.press(button).release(button);
      }
      if (step.wheel) actions = actions.scroll(at(step.at).x, at(step.at).y, step.wheel[0], step.wheel[1], canvas);
      if (step.dragTo) actions = actions.press(Button.LEFT).move({ ...at(step.dragTo), duration: 200 }).release(Button.LEFT);
      await this.call(actions.perform(), `use the pointer (${JSON.stringify(step)})`);
    }
  }

  // WebKit's picture of an element is wrong for a WebGL canvas, so this
  // crops the viewport's picture, in device pixels, to the canvas.
  async canvasPng() {
    const box = await this.evaluate(`(() => {
      const canvas = document.getElementById('canvas');
      if (!canvas) return null;
      canvas.scrollIntoView();
      const r = canvas.getBoundingClientRect();
      return [r.x, r.y, r.width, r.height].map((n) => n * devicePixelRatio);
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

// Browsers shared by an engine's uses, each use with a fresh page: one with
// the pool's settings, and one with the settings that the last use asked
// for beyond them (WebGL or JavaScript off, a ratio), until a use asks for
// others (`emulatedRatio` is its page's, goto's, not the browser's). A
// browser that did not start or answer (browserFailed) makes the engine's
// later uses fail at once, so that a browser that never answers fails a
// suite in bounded time.
export class BrowserPool {
  // `options`: launchBrowser's, for every browser of the pool.
  constructor(options = {}) {
    this.options = options;
    this.shared = new Map();
    this.broken = new Map();
  }

  // Runs `use(browser)` with `url` open, on a fresh page, in the pool's
  // browser of `engine` with the settings given; the browsers end with
  // close().
  async withPage(engine, url, use, { emulatedRatio, ...settings } = {}) {
    if (this.broken.has(engine)) throw new Unanswered(`${engine} did not start or answer before: ${this.broken.get(engine)}`);
    const kind = Object.keys(settings).length === 0 ? "plain" : "other";
    const key = JSON.stringify(Object.entries(settings).sort());
    const slot = `${engine} ${kind}`;
    let browser;
    try {
      if (this.shared.get(slot)?.key === key) {
        browser = this.shared.get(slot).browser;
        await browser.freshPage();
      } else {
        await this.shared.get(slot)?.browser.close();
        this.shared.delete(slot);
        browser = await launchBrowser(engine, { ...this.options, ...settings });
        this.shared.set(slot, { key, browser });
      }
      await browser.goto(url, { emulatedRatio });
      return await use(browser);
    } catch (error) {
      if (!browser || browserFailed(error)) this.broken.set(engine, error.message);
      throw error;
    }
  }

  async close() {
    for (const { browser } of this.shared.values()) await browser.close();
    this.shared.clear();
  }
}

// Waits until more than `after` frames have been drawn on the page's canvas
// and shown (the page must be served with FRAMES), then takes a picture of
// the canvas into `folder` and judges it with the screenshot tool, by the
// allowance and, given `reference` (a picture's path), exactly; a picture
// taken as the frame was being shown gets two more chances, each an
// animation frame later. Gives whether it showed the figure, and the last
// picture's figures, path and size in pixels (from its PNG header). Only
// the wait for the frame can take long, up to `timeoutMs`: a wrong figure
// fails in the time a picture takes.
export async function waitForFigure(browser, folder, { timeoutMs, reference = null, after = 0 }) {
  await browser.evaluate(`window.fractalFrames.after(${after}, ${Math.min(timeoutMs, browser.answerTimeoutMs - 5000)})`);
  let last;
  for (let attempt = 0; attempt < 3 && !last?.shown; ++attempt) {
    if (attempt > 0) await browser.evaluate("new Promise((shown) => requestAnimationFrame(() => shown()))");
    const path = join(folder, `${browser.engine}-canvas-${++pictureCount}.png`);
    const png = await browser.canvasPng();
    writeFileSync(path, png);
    last = { ...(await judgePicture(path, reference)), path, size: [png.readUInt32BE(16), png.readUInt32BE(20)] };
  }
  return last;
}
let pictureCount = 0;

// The page's drawing buffer after a redisplay, pixel for pixel, as WebGL
// drew it before the browser scaled it onto the page: a PNG.
export async function drawingBufferPng(browser) {
  const { width, height, rgba } = await browser.evaluate(REDISPLAY_PIXELS);
  const png = new PNG({ width, height });
  Buffer.from(rgba, "base64").copy(png.data);
  return PNG.sync.write(png);
}
