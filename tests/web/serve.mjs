// Serves the built page on 127.0.0.1 for the page's tests, benchmark and
// pictures: the files of a folder, or, with FRACTAL_WEB_URL, those that
// another web server serves (a plain static one, as a user's is: the
// release's proof), each as that server gives it.

import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

// The page's folder: FRACTAL_WEB_DIR, or the one that scripts/web.sh builds.
export const PAGE_FOLDER = process.env.FRACTAL_WEB_DIR ?? join(root, "build-web");
// The web server whose page is served instead of the folder's, if any.
const PAGE_SERVER = process.env.FRACTAL_WEB_URL;

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
const UPSTREAM_TIMEOUT_MS = 10000;

// A file of the page, by its name: its body and its content type, or null
// where there is none.
async function pageFile(folder, name) {
  if (PAGE_SERVER) {
    const response = await fetch(new URL(name, PAGE_SERVER), { signal: AbortSignal.timeout(UPSTREAM_TIMEOUT_MS) });
    if (!response.ok) return null;
    return { body: Buffer.from(await response.arrayBuffer()), type: response.headers.get("content-type") ?? "" };
  }
  const type = TYPES[extname(name)];
  if (!type) return null;
  try {
    return { body: readFileSync(join(folder, name)), type };
  } catch {
    return null;
  }
}

// Serves the files directly in `folder` (no subfolders, nothing outside
// it), or the page server's, on 127.0.0.1 at a port that the system
// picks; `head`, a script to run before the page's own (the frame counter,
// the benchmark's timing), goes first in the page's head.
export async function serveFolder(folder, { head = "" } = {}) {
  const server = createServer(async (request, response) => {
    let name;
    try {
      name = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^\/+/, "") || "index.html";
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (name.includes(sep) || name.startsWith(".")) {
      response.writeHead(404).end();
      return;
    }
    let file;
    try {
      file = await pageFile(folder, name);
    } catch {
      file = null; // the page server did not answer
    }
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    let { body } = file;
    if (head && name === "index.html") body = body.toString("utf8").replace("<head>", `<head>\n<script>${head}</script>`);
    response.writeHead(200, { "Content-Type": file.type, "Cache-Control": "no-store" }).end(body);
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
