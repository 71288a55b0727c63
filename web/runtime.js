// Appended to Emscripten's runtime (--post-js), in its scope, before main
// runs.

// Emscripten's GL emulation keeps a ring of up to 64 temporary vertex
// buffers of each size and takes the next one for every batch, so a
// redisplay of this figure's 62.5 MiB batch would leave another 64 MiB
// buffer in the browser's GPU process each time, up to 4 GiB. The figure is
// one batch per redisplay: one buffer of each size, reused, is enough. (Set
// before main creates the GL context, which sizes the rings.)
GL.numTempVertexBuffersPerSize = 1;

// exit() ends the program: the page is told the status (Module.onEnd), and
// the runtime unwinds the caller, the key handler, with its ExitStatus,
// which the page keeps from being reported as uncaught. (Emscripten's own
// Module.quit is not read by every version.)
quit_ = (status, toThrow) => {
  if (Module["onEnd"]) Module["onEnd"](status);
  throw toThrow;
};
