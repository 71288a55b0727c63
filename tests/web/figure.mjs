// The figure's fixed facts (the window's title and size, the world square,
// the colour, the root node), read from the program's own statement of
// them, src/figure.h, so that they are stated once: FIGURE.WINDOW_TITLE,
// FIGURE.FIGURE_RED and so on, by the header's names.

import { readFileSync } from "node:fs";

const header = readFileSync(new URL("../../src/figure.h", import.meta.url), "utf8");

export const FIGURE = Object.fromEntries(
  [...header.matchAll(/^inline constexpr [^=\n]*\b([A-Z_]+) = ("[^"\n]*"|-?[\d.]+)F?;/gm)]
    .map(([, name, value]) => [name, JSON.parse(value)]),
);
for (const name of ["WINDOW_TITLE", "WINDOW_WIDTH", "WINDOW_HEIGHT", "WORLD_SIZE", "FIGURE_RED", "FIGURE_GREEN", "FIGURE_BLUE"]) {
  if (FIGURE[name] === undefined) throw new Error(`src/figure.h states no ${name} that this can read`);
}
