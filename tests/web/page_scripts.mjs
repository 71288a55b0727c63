// The scripts that the page's tests and benchmark run inside the page: the
// frame counter, served in front of the page's own scripts, and a
// redisplay on request. The counter is the one wrapper of WebGL's
// drawArrays and of the page's requestAnimationFrame; whatever needs to
// know when a frame was asked for or what it drew listens to it.

import { EXPECTED } from "./expected.mjs";

// What one redisplay of the figure draws: all its vertices as lines, as
// [mode, first, count] summed over its draw calls (the page draws them in
// pieces).
export const FIGURE_DRAWN = [1 /* LINES */, 0, EXPECTED.stream.vertices];

// A frame's draw calls (lastDraws) summed into one [mode, first, count],
// where they all draw one mode from their buffer's start, as the page's
// pieces do; else the calls themselves, to be shown as they are.
export function summed(draws) {
  const [first] = draws;
  if (!first || draws.some(([mode, start]) => mode !== first[0] || start !== 0)) return draws;
  return [first[0], 0, draws.reduce((sum, [, , count]) => sum + count, 0)];
}

// Served in front of the page's own scripts (serveFolder's head): notes
// each animation frame in which something was drawn on the page's canvas,
// so that a test waits for a redisplay drawn instead of taking pictures
// until one looks right. window.fractalFrames holds:
//   drawn        how many frames have drawn on the canvas;
//   lastDraws    the draw calls of the last of them, as [mode, first, count];
//   lastCallbackMs  how long that frame's callback took (JavaScript,
//                WebAssembly and the WebGL calls);
//   onAsked      functions called each time the page asks for a frame;
//   onDrawn      functions called at the end of each such frame's callback;
//   shown        how many of them have been shown (the browser has begun
//                the next frame);
//   after(n, ms) a promise that resolves once more than n have been shown,
//                or rejects after ms.
export const FRAMES = `(() => {
  let draws = null;
  const drawArrays = WebGLRenderingContext.prototype.drawArrays;
  WebGLRenderingContext.prototype.drawArrays = function (mode, first, count) {
    if (draws && this.canvas && this.canvas.id === "canvas") draws.push([mode, first, count]);
    return drawArrays.call(this, mode, first, count);
  };
  let waiting = [];
  const frames = (window.fractalFrames = {
    drawn: 0,
    lastDraws: [],
    lastCallbackMs: 0,
    onAsked: [],
    onDrawn: [],
    shown: 0,
    after: (count, ms) => new Promise((resolve, reject) => {
      if (frames.shown > count) return resolve(frames.shown);
      const timer = setTimeout(() => reject(new Error("no frame drawn on the canvas within " + ms / 1000 + " s")), ms);
      waiting.push({ count, done: () => { clearTimeout(timer); resolve(frames.shown); } });
    }),
  });
  const request = window.requestAnimationFrame.bind(window);
  const frame = (callback) => request((time) => {
    draws = [];
    const begin = performance.now();
    try {
      callback(time);
    } finally {
      const drew = draws;
      draws = null;
      if (drew.length > 0) {
        frames.drawn++;
        frames.lastDraws = drew;
        frames.lastCallbackMs = performance.now() - begin;
        for (const listen of frames.onDrawn) listen();
        request(() => {
          frames.shown++;
          const ready = waiting.filter((w) => frames.shown > w.count);
          waiting = waiting.filter((w) => frames.shown <= w.count);
          for (const w of ready) w.done();
        });
      }
    }
  });
  window.requestAnimationFrame = (callback) => {
    for (const listen of frames.onAsked) listen();
    return frame(callback);
  };
})();`;

// Asks the page's program for a redisplay, as an exposure does on a
// desktop, and waits until it has been drawn: GLUT draws in the next
// animation frame, before this frame callback, and reading a pixel waits for
// the GPU. Gives the milliseconds until the callback ran and until WebGL
// had drawn, and the draw calls that the redisplay made. Needs FRAMES.
export const REDISPLAY = `new Promise((done) => {
  const frames = window.fractalFrames;
  const drawn = frames.drawn;
  const start = performance.now();
  Module._glutPostRedisplay();
  requestAnimationFrame(() => {
    const called = performance.now();
    Module.ctx.readPixels(0, 0, 1, 1, Module.ctx.RGBA, Module.ctx.UNSIGNED_BYTE, new Uint8Array(4));
    done({ frameMs: called - start, drawnMs: performance.now() - start, draws: frames.drawn > drawn ? frames.lastDraws : [] });
  });
})`;

// Asks the page's program for a redisplay and gives the drawing buffer's
// pixels as that frame left them, read at the end of its callback (the
// browser may clear the buffer once it has shown it): { width, height,
// rgba }, rgba in base64, the top row first. Needs FRAMES.
export const REDISPLAY_PIXELS = `new Promise((done) => {
  const frames = window.fractalFrames;
  const gl = Module.ctx;
  const read = () => {
    frames.onDrawn.splice(frames.onDrawn.indexOf(read), 1);
    const [width, height] = [gl.drawingBufferWidth, gl.drawingBufferHeight];
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let text = "";
    for (let row = height - 1; row >= 0; --row) {
      text += String.fromCharCode.apply(null, pixels.subarray(row * width * 4, (row + 1) * width * 4));
    }
    done({ width, height, rgba: btoa(text) });
  };
  frames.onDrawn.push(read);
  Module._glutPostRedisplay();
})`;

// Served in front of the page's own scripts: WebGL says that it draws into
// at most `size` pixels a side (its largest renderbuffer and viewport), as
// a smaller GPU's context does.
export const LARGEST_BUFFER = (size) => `(() => {
  const getParameter = WebGLRenderingContext.prototype.getParameter;
  WebGLRenderingContext.prototype.getParameter = function (name) {
    const value = getParameter.call(this, name);
    if (name === this.MAX_RENDERBUFFER_SIZE) return Math.min(value, ${size});
    if (name === this.MAX_VIEWPORT_DIMS) return new Int32Array([Math.min(value[0], ${size}), Math.min(value[1], ${size})]);
    return value;
  };
})();`;

// Waits until the page's status line says `text` (a JSON string), or
// rejects after `ms`: as soon as the page changes it.
export const statusSays = (text, ms) => `new Promise((done, fail) => {
  const status = document.getElementById("status");
  const said = () => status.textContent === ${JSON.stringify(text)};
  if (said()) return done();
  const timer = setTimeout(() => { watch.disconnect(); fail(new Error("the page says " + JSON.stringify(status.textContent) + ", not " + ${JSON.stringify(JSON.stringify(text))})); }, ${ms});
  const watch = new MutationObserver(() => { if (said()) { clearTimeout(timer); watch.disconnect(); done(); } });
  watch.observe(status, { childList: true, characterData: true, subtree: true });
})`;
