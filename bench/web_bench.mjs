// The web page's speed in each browser engine (tests/web/engines.json), with
// each WebGL renderer that the engine can be asked for where it offers it
// (Chromium: SwiftShader, then Mesa's llvmpipe; Firefox ESR and WebKitGTK
// draw through llvmpipe), at the device pixel ratios 1 and 2, measured
// inside the page:
//   - from navigation to the first picture, in five fresh browsers, split
//     into loading (until the runtime is ready), set-up (main: the window
//     and the GL state, until GLUT asks for its first frame) and the first
//     frame (until drawn);
//   - one redisplay, the program's display() through the page's immediate
//     mode, until WebGL has drawn it (a pixel read), against the floor: the
//     very vertices it uploaded (in pieces), drawn by WebGL directly on the
//     same canvas from one buffer (one bufferData) with one draw call, also
//     until drawn;
//   - its frame callback (JavaScript, WebAssembly and the WebGL calls)
//     against the floor's callback plus the pair's computing alone in
//     WebAssembly (drawFractal through the page's layer, not drawn);
// in interleaved runs, with the medians and the median ratios, each held to
// its goal (navigation to the first picture within 1.0 s, a redisplay
// within 1.05 times the floor); and the sizes of what the page loads, raw
// and compressed. The page is served with two small scripts in front of its
// own: the tests' frame counter (FRAMES in tests/web/page_scripts.mjs),
// which notes what each frame drew and when it is shown, and the
// benchmark's, which takes the times of loading and of the first picture.
//
//   node bench/web_bench.mjs      (after scripts/web.sh test, which builds
//                                  the page, the computing alone, the
//                                  screenshot tool and the browsers' drivers)
//
// FRACTAL_WEB_ENGINES names the engines, with commas (default: all);
// FRACTAL_WEB_DIR the page's folder and FRACTAL_SCREENSHOT_TOOL the
// screenshot tool, as for the page's tests.

import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

// -h and --help show the comment above; any other argument is refused.
const args = process.argv.slice(2);
if (args.length > 0) {
  const usage = readFileSync(fileURLToPath(import.meta.url), "utf8").match(/^(?:\/\/.*\n)+/)[0].replace(/^\/\/ ?/gm, "");
  const help = args.every((arg) => arg === "-h" || arg === "--help");
  if (help) process.stdout.write(usage);
  else process.stderr.write(`web_bench.mjs: it takes no arguments, not ${args.join(" ")}\n\n${usage}`);
  process.exit(help ? 0 : 2);
}
const { launchBrowser, waitForFigure } = await import("../tests/web/browsers.mjs");
const { engineRecord, needXServer, selectedEngines } = await import("../tests/web/engines.mjs");
const { FIGURE_DRAWN, FRAMES, REDISPLAY, summed } = await import("../tests/web/page_scripts.mjs");
const { startXServer } = await import("../tests/web/screenshot_tool.mjs");
const { PAGE_FOLDER, serveFolder } = await import("../tests/web/serve.mjs");
const { EXPECTED } = await import("../tests/web/expected.mjs");

const engines = selectedEngines();
const RUNS = 15;
const LOADS = 5;
const GOALS = { firstPictureMs: 1000, redisplayRatio: 1.05 };
// The device pixel ratios measured: an ordinary screen's, and a
// high-density one's, whose drawing buffer has four times the pixels.
const RATIOS = [1, 2];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// After the frame counter, before the page's own scripts: when the runtime
// is ready, when GLUT asks for its first frame, and when that frame is
// drawn.
const TIMING = `(() => {
  const marks = (window.benchMarks = {});
  window.fractalFrames.onAsked.push(() => {
    if (marks.loaded !== undefined && marks.firstFrameAsked === undefined) marks.firstFrameAsked = performance.now();
  });
  window.fractalFrames.onDrawn.push(() => {
    if (marks.firstDrawn !== undefined) return;
    Module.ctx.readPixels(0, 0, 1, 1, Module.ctx.RGBA, Module.ctx.UNSIGNED_BYTE, new Uint8Array(4));
    marks.firstDrawn = performance.now();
  });
  let module;
  Object.defineProperty(window, "Module", {
    configurable: true,
    get: () => module,
    set: (value) => {
      module = value;
      module.onRuntimeInitialized = () => { marks.loaded = performance.now(); };
    },
  });
})()`;

// The floor: the vertices of one redisplay, caught as the page uploads
// them (a bufferData a piece) and joined in order, drawn on a canvas of the
// same size by WebGL directly.
const CATCH_UPLOAD = `new Promise((done) => {
  const gl = Module.ctx;
  const pieces = [];
  gl.bufferData = function (target, data, usage) {
    if (data && data.buffer) pieces.push(new Float32Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength)));
    return WebGLRenderingContext.prototype.bufferData.call(this, target, data, usage);
  };
  Module._glutPostRedisplay();
  requestAnimationFrame(() => {
    delete gl.bufferData;
    const vertices = (window.floorVertices = new Float32Array(pieces.reduce((sum, piece) => sum + piece.length, 0)));
    pieces.reduce((offset, piece) => { vertices.set(piece, offset); return offset + piece.length; }, 0);
    done(vertices.length / 2);
  });
})`;

// The world square to WebGL's clip square, -1 to 1 on both axes: x * scale
// - offset, for x and y, as GLSL numbers.
const WORLD_TO_CLIP = (() => {
  const { left, right, bottom, top } = EXPECTED.worldSquare;
  const scale = [2 / (right - left), 2 / (top - bottom)];
  const offset = [1 + (left * scale[0]), 1 + (bottom * scale[1])];
  const glsl = (numbers) => numbers.map((n) => n.toFixed(9)).join(", ");
  return { scale: glsl(scale), offset: glsl(offset) };
})();

// The floor draws on the page's own canvas, through the page's own WebGL
// context, so that its frame is the same size and shown the same way as
// the redisplay's; it sets all the state that it draws with, as each of
// the page's redisplays sets its own.
const SET_UP_FLOOR = `(() => {
  const vertices = window.floorVertices;
  const gl = Module.ctx;
  const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER,
    "attribute vec2 p; void main() { gl_Position = vec4(p * vec2(${WORLD_TO_CLIP.scale}) - vec2(${WORLD_TO_CLIP.offset}), 0.0, 1.0); }"));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    "precision mediump float; void main() { gl_FragColor = vec4(${EXPECTED.figureColour.map((c) => c.toFixed(6)).join(", ")}, 1.0); }"));
  gl.bindAttribLocation(program, 0, "p");
  gl.linkProgram(program);
  const buffer = gl.createBuffer();
  window.drawFloor = () => new Promise((done) => {
    const start = performance.now();
    requestAnimationFrame(() => {
      const begin = performance.now();
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.useProgram(program);
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      gl.bufferData(gl.ARRAY_BUFFER, vertices, gl.DYNAMIC_DRAW);
      gl.enableVertexAttribArray(0);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
      gl.drawArrays(gl.LINES, 0, vertices.length / 2);
      const callbackMs = performance.now() - begin;
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      done({ callbackMs, drawnMs: performance.now() - start });
    });
  });
})()`;

const LOAD_GEOMETRY = (source) => `(async () => {
  const script = document.createElement("script");
  script.text = ${JSON.stringify(source)};
  document.head.appendChild(script);
  window.geometryBench = await GeometryBench();
})()`;

// Waits, up to 50 s, until the page has shown its first picture; gives its
// marks.
async function firstPictureMarks(browser) {
  return browser.evaluate("window.fractalFrames.after(0, 50000).then(() => window.benchMarks)");
}

// The WebGL renderer that the page gets, as the browser names it.
const RENDERER = `(() => {
  const gl = document.createElement("canvas").getContext("webgl");
  if (!gl) return "no WebGL";
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  return gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
})()`;

// One configuration: fresh browsers for the loads, then one browser for the
// runs.
async function measure({ engine, renderer, ratio }, server, display, scratch, geometrySource) {
  const launch = () => launchBrowser(engine, { display, renderer, ratio });
  const loads = [];
  for (let i = 0; i < LOADS; ++i) {
    const browser = await launch();
    try {
      await browser.goto(server.url);
      loads.push(await firstPictureMarks(browser));
    } finally {
      await browser.close();
    }
  }
  const browser = await launch();
  try {
    await browser.goto(server.url);
    await firstPictureMarks(browser);
    const picture = await waitForFigure(browser, scratch, { timeoutMs: 50000 });
    if (!picture.shown) throw new Error(`the page did not show the figure: ${picture.figures}`);
    const vertices = await browser.evaluate(CATCH_UPLOAD);
    if (vertices !== FIGURE_DRAWN[2]) throw new Error(`caught ${vertices} vertices of an upload, not the figure's`);
    await browser.evaluate(SET_UP_FLOOR);
    await browser.evaluate(LOAD_GEOMETRY(geometrySource));
    await browser.evaluate(REDISPLAY); // warm everything up
    await browser.evaluate("drawFloor()");
    await browser.evaluate("geometryBench._drawFractalMilliseconds(1)");

    const runs = [];
    for (let i = 0; i < RUNS; ++i) {
      // Alternate which goes first so that neither always follows the other.
      const run = {};
      const display = async () => {
        const { drawnMs, draws } = await browser.evaluate(REDISPLAY);
        if (JSON.stringify(summed(draws)) !== JSON.stringify(FIGURE_DRAWN)) throw new Error(`a redisplay drew ${JSON.stringify(draws)}`);
        run.displayMs = drawnMs;
        run.displayCallbackMs = await browser.evaluate("window.fractalFrames.lastCallbackMs");
      };
      const floor = async () => {
        const { callbackMs, drawnMs } = await browser.evaluate("drawFloor()");
        run.floorMs = drawnMs;
        run.floorCallbackMs = callbackMs;
      };
      if (i % 2 === 0) { await display(); await floor(); } else { await floor(); await display(); }
      run.geometryMs = await browser.evaluate("geometryBench._drawFractalMilliseconds(1)");
      runs.push(run);
    }
    return { named: await browser.evaluate(RENDERER), loads, runs };
  } finally {
    await browser.close();
  }
}

const ms = (value) => `${value.toFixed(0)} ms`;
const of = (items, key) => median(items.map((item) => item[key]));
const verdict = (value, goal) => (value <= goal ? "goal met" : "goal NOT met");

// Each engine with each of its renderers, at each ratio; a renderer that is
// not the engine's default only where the browser offers it.
const configurations = engines.flatMap((engine) => {
  const { title, renderers } = engineRecord(engine);
  return renderers.flatMap((renderer, i) => RATIOS.map((ratio) =>
    ({ engine, renderer, ratio, label: `${title}, ${renderer}, device pixel ratio ${ratio}`, needs: i > 0 ? renderer : null })));
});

const server = await serveFolder(PAGE_FOLDER, { head: `${FRAMES}\n${TIMING}` });
const xServer = needXServer(engines) ? await startXServer() : null;
const scratch = mkdtempSync(join(tmpdir(), "fractal-web-bench-"));
try {
  const geometrySource = readFileSync(join(PAGE_FOLDER, "bench/web_geometry_bench.js"), "utf8");
  console.log("What the page loads (compressed as a web server would, gzip level 6):");
  for (const name of ["index.html", "fractal.js", "fractal.wasm"]) {
    const bytes = readFileSync(join(PAGE_FOLDER, name));
    console.log(`  ${name.padEnd(13)} ${String(bytes.length).padStart(7)} bytes, ${String(gzipSync(bytes).length).padStart(6)} compressed`);
  }
  for (const configuration of configurations) {
    if (configuration.needs) {
      const browser = await launchBrowser(configuration.engine, { renderer: configuration.renderer });
      let offered;
      try {
        await browser.goto(server.url);
        offered = await browser.evaluate(RENDERER);
      } finally {
        await browser.close();
      }
      if (!offered.includes(configuration.needs)) {
        console.log(`\n${configuration.label}: not offered by this browser (it gave ${offered})`);
        continue;
      }
    }
    const { named, loads, runs } = await measure(configuration, server, xServer?.display, scratch, geometrySource);
    const firstPicture = of(loads, "firstDrawn");
    const ratio = median(runs.map((r) => r.displayMs / r.floorMs));
    console.log(`\n${configuration.label} (WebGL renderer: ${named}):`);
    console.log(`  navigation to the first picture     ${ms(firstPicture)} (${verdict(firstPicture, GOALS.firstPictureMs)}: ` +
                `${ms(GOALS.firstPictureMs)}), median of ${LOADS} fresh browsers, from ${ms(Math.min(...loads.map((l) => l.firstDrawn)))} ` +
                `to ${ms(Math.max(...loads.map((l) => l.firstDrawn)))}`);
    console.log(`    of which loading                  ${ms(of(loads, "loaded"))}`);
    console.log(`    of which set-up                   ${ms(median(loads.map((l) => l.firstFrameAsked - l.loaded)))}`);
    console.log(`    of which the first frame          ${ms(median(loads.map((l) => l.firstDrawn - l.firstFrameAsked)))}`);
    console.log(`  ${RUNS} interleaved runs, medians:`);
    console.log(`  redisplay until drawn               ${ms(of(runs, "displayMs"))}`);
    console.log(`  floor: one buffer, one draw call    ${ms(of(runs, "floorMs"))}`);
    console.log(`  redisplay / floor                   median ratio ${ratio.toFixed(2)} (${verdict(ratio, GOALS.redisplayRatio)}: ${GOALS.redisplayRatio.toFixed(2)})`);
    console.log(`  frame callback of the redisplay     ${ms(of(runs, "displayCallbackMs"))}`);
    console.log(`  floor's callback                    ${ms(of(runs, "floorCallbackMs"))}`);
    console.log(`  the pair's computing alone          ${ms(of(runs, "geometryMs"))}`);
    console.log(`  callback / (floor's + computing)    median ratio ${median(runs.map((r) => r.displayCallbackMs / (r.floorCallbackMs + r.geometryMs))).toFixed(2)}`);
  }
} finally {
  await server.close();
  await xServer?.close();
  rmSync(scratch, { recursive: true, force: true });
}
