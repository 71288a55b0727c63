// The web page in Debian's headless Chromium: a static server for the
// page's folder on 127.0.0.1, the browser started on a private profile and
// driven over the DevTools protocol through a pipe (no network port).

import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, sep } from "node:path";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

// Serves the files directly in `folder` (no subfolders, nothing outside
// it) on 127.0.0.1 at a port that the system picks.
export async function serveFolder(folder) {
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
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

// Asks the page's program for a redisplay, as an exposure does on a
// desktop, and waits until it has been drawn: GLUT draws in the next
// animation frame, before this frame callback, and reading a pixel waits for
// the GPU. Gives the milliseconds until the callback ran (JavaScript,
// WebAssembly and the WebGL calls) and until WebGL had drawn.
export const REDISPLAY = `new Promise((done) => {
  const start = performance.now();
  Module._glutPostRedisplay();
  requestAnimationFrame(() => {
    const called = performance.now();
    Module.ctx.readPixels(0, 0, 1, 1, Module.ctx.RGBA, Module.ctx.UNSIGNED_BYTE, new Uint8Array(4));
    done([called - start, performance.now() - start]);
  });
})`;

// Chromium, headless, with WebGL through SwiftShader, and without the
// background connections that a closed network refuses.
const FLAGS = [
  "--headless",
  "--no-sandbox", // as root
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-quic",
  "--disable-extensions",
  "--disable-breakpad",
  "--use-angle=swiftshader",
  "--enable-unsafe-swiftshader",
  "--remote-debugging-pipe",
  "--window-size=800,700",
];

export class Browser {
  static async launch(extraFlags = []) {
    const profile = mkdtempSync(join(tmpdir(), "fractal-chromium-"));
    // fd 3: commands to the browser; fd 4: its answers and events.
    const child = spawn("chromium", [...FLAGS, ...extraFlags, `--user-data-dir=${profile}`, "about:blank"], {
      stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
    });
    const started = await new Promise((resolve, reject) => {
      child.once("spawn", resolve);
      child.once("error", reject);
    }).then(() => true, (error) => error);
    if (started !== true) {
      rmSync(profile, { recursive: true, force: true });
      throw new Error(`cannot start chromium: ${started.message}`);
    }
    const browser = new Browser(child, profile);
    const { targetInfos } = await browser.send("Target.getTargets");
    const page = targetInfos.find((t) => t.type === "page");
    if (!page) throw new Error("chromium opened no page");
    const { sessionId } = await browser.send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
    browser.session = sessionId;
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = "";
    this.exited = false;
    this.pictures = 0;
    child.stderr.on("data", (chunk) => { this.stderr += chunk; });
    child.on("exit", () => {
      this.exited = true;
      for (const { reject } of this.pending.values()) reject(new Error("chromium ended"));
      this.pending.clear();
    });
    let buffered = "";
    child.stdio[4].on("data", (chunk) => {
      buffered += chunk.toString("utf8");
      let end;
      while ((end = buffered.indexOf("\0")) >= 0) {
        this.receive(JSON.parse(buffered.slice(0, end)));
        buffered = buffered.slice(end + 1);
      }
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiting) return;
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message.method, message.params);
  }

  // A DevTools command: to the page once attached, else to the browser.
  send(method, params = {}) {
    if (this.exited) return Promise.reject(new Error("chromium has ended"));
    const id = this.nextId++;
    const message = { id, method, params };
    if (this.session) message.sessionId = this.session;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + "\0");
    });
  }

  on(listener) { this.listeners.push(listener); }

  // The value of a JavaScript expression in the page, promises awaited.
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send("Runtime.evaluate", {
      expression, awaitPromise: true, returnByValue: true,
    });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  // Takes screenshots of the page's canvas into `folder` until one shows the
  // figure, as the screenshot tool's --check (`checker`) judges it, or
  // `timeoutMs` passes; gives whether it did and the last picture's figures.
  // (The clip is in the document's coordinates: keys such as Space may have
  // scrolled the page.)
  async waitForFigure(checker, folder, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    let last;
    do {
      const [x, y, width, height] = await this.evaluate(`(() => {
        const r = document.getElementById('canvas').getBoundingClientRect();
        return [r.x + window.scrollX, r.y + window.scrollY, r.width, r.height];
      })()`);
      const { data } = await this.send("Page.captureScreenshot", { format: "png", clip: { x, y, width, height, scale: 1 } });
      const path = join(folder, `canvas-${++this.pictures}.png`);
      writeFileSync(path, Buffer.from(data, "base64"));
      const run = spawnSync(checker, ["--check", path], { encoding: "utf8" });
      if (run.error) throw new Error(`cannot run ${checker}: ${run.error.message}`);
      last = { shown: run.status === 0, figures: (run.stdout + run.stderr).trim() };
    } while (!last.shown && Date.now() < deadline);
    return last;
  }

  // The resident memory of the browser's processes, in KiB, by process type
  // (browser, renderer, gpu-process, ...), from /proc.
  residentKiB() {
    const byType = {};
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
    const walk = (pid) => {
      try {
        // Chromium rewrites its processes' command lines as one string.
        const command = readFileSync(`/proc/${pid}/cmdline`, "utf8").split(/[\0 ]/);
        const type = command.find((a) => a.startsWith("--type="))?.slice(7) ?? "browser";
        const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
        if (rss) byType[type] = (byType[type] ?? 0) + Number(rss[1]);
      } catch { /* the process has ended */ }
      for (const child of children.get(pid) ?? []) walk(child);
    };
    if (this.child.pid > 0) walk(this.child.pid);
    return byType;
  }

  // Closes the browser as a user would, and for certain if it does not
  // end; then removes its profile, once its helper processes have let go.
  async close() {
    if (!this.exited && this.child.pid > 0) {
      const ended = new Promise((resolve) => this.child.once("exit", resolve));
      this.send("Browser.close").catch(() => {});
      const term = setTimeout(() => { if (!this.exited) this.child.kill("SIGTERM"); }, 5000);
      const kill = setTimeout(() => { if (!this.exited) this.child.kill("SIGKILL"); }, 10000);
      await ended;
      clearTimeout(term);
      clearTimeout(kill);
    }
    for (let attempt = 0; ; ++attempt) {
      try {
        rmSync(this.profile, { recursive: true, force: true });
        return;
      } catch (error) {
        if (attempt === 50) throw error;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }
}
