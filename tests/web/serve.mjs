// Serves the built page on 127.0.0.1 for the page's tests, benchmark and
// pictures.

import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

// The page's folder: FRACTAL_WEB_DIR, or the one that scripts/web.sh builds.
export const PAGE_FOLDER = process.env.FRACTAL_WEB_DIR ?? join(root, "build-web");

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

// Serves the files directly in `folder` (no subfolders, nothing outside
// it) on 127.0.0.1 at a port that the system picks; `head`, a script to run
// before the page's own (the frame counter, the benchmark's timing), goes
// first in the page's head.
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
