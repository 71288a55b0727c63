// The web page's speed in Debian's headless Chromium (WebGL through
// SwiftShader), measured inside the page:
//   - the time from navigation to the finished picture (screenshots taken
//     until one shows the figure, so within a screenshot and its check);
//   - one redisplay: the program's display(), through Emscripten's GLUT and
//     its immediate-mode emulation, until WebGL has drawn it (a pixel read);
//   - against the floor: the very vertices that the emulation sent, drawn
//     by WebGL directly, one buffer and one draw call, also until drawn;
// interleaved pairs, with the median ratio: the cost of immediate mode in
// the browser.
//
//   node bench/web_bench.mjs      (after scripts/web.sh test, which builds
//                                  the page and the screenshot tool)

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { Browser, REDISPLAY, serveFolder } from "../tests/web/browser.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const pageFolder = process.env.FRACTAL_WEB_DIR ?? join(root, "build-web");
const checker = process.env.FRACTAL_SCREENSHOT_TOOL ?? join(root, "build-program/tools/fractal_screenshot");
const PAIRS = 15;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The floor: the emulation's last batch (x, y, 0, 1 per vertex), drawn on a
// canvas of the same size by WebGL directly, in an animation frame too.
const SET_UP_FLOOR = `(() => {
  const vertices = GLImmediate.tempData.slice(0, GLImmediate.vertexCounter);
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 500;
  document.body.appendChild(canvas);
  const gl = canvas.getContext("webgl", { antialias: false });
  const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER,
    "attribute vec4 p; void main() { gl_Position = vec4(p.x / 50.0 - 1.0, p.y / 50.0 - 1.0, 0.0, 1.0); }"));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.2, 0.5, 1.0); }"));
  gl.linkProgram(program);
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 16, 0);
  window.drawFloor = () => new Promise((done) => {
    const start = performance.now();
    requestAnimationFrame(() => {
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.bufferData(gl.ARRAY_BUFFER, vertices, gl.DYNAMIC_DRAW);
      gl.drawArrays(gl.LINES, 0, vertices.length / 4);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      done(performance.now() - start);
    });
  });
  return vertices.length / 4;
})()`;

const server = await serveFolder(pageFolder);
const browser = await Browser.launch();
const scratch = mkdtempSync(join(tmpdir(), "fractal-web-bench-"));
try {
  await browser.send("Page.enable");
  const start = Date.now();
  await browser.send("Page.navigate", { url: server.url });
  const picture = await browser.waitForFigure(checker, scratch, 60000);
  if (!picture.shown) throw new Error(`the page did not show the figure within 60 s: ${picture.figures}`);
  console.log(`navigation to the finished picture: ${((Date.now() - start) / 1000).toFixed(1)} s`);

  const vertices = await browser.evaluate(SET_UP_FLOOR);
  console.log(`vertices per redisplay (the emulation's batch): ${vertices}`);
  await browser.evaluate(REDISPLAY); // warm both up
  await browser.evaluate("drawFloor()");
  const display = [];
  const called = [];
  const floor = [];
  const ratios = [];
  for (let i = 0; i < PAIRS; ++i) {
    // Alternate which goes first so that neither always follows the other.
    const runDisplay = async () => { const [c, d] = await browser.evaluate(REDISPLAY); called.push(c); display.push(d); };
    const runFloor = async () => { floor.push(await browser.evaluate("drawFloor()")); };
    if (i % 2 === 0) { await runDisplay(); await runFloor(); } else { await runFloor(); await runDisplay(); }
    ratios.push(display.at(-1) / floor.at(-1));
  }
  const ms = (v) => `${v.toFixed(0)} ms`;
  console.log(`${PAIRS} interleaved pairs, medians (each from the request of a frame until drawn):`);
  console.log(`  display(), until WebGL has drawn it      ${ms(median(display))}`);
  console.log(`    of which its frame callback            ${ms(median(called))} (JavaScript, WebAssembly, WebGL calls)`);
  console.log(`  WebGL floor: one buffer, one draw call   ${ms(median(floor))}`);
  console.log(`  display / WebGL floor                    median ratio ${median(ratios).toFixed(2)}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(scratch, { recursive: true, force: true });
}
