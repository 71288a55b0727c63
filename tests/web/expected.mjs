// What the program must show, as the proof states it once for the tests in
// C++ and in Node (tests/expected.json), parsed: EXPECTED.window.title,
// EXPECTED.figureColour and so on, by the record's names. The page's tests
// judge the page against it, never against the program's own statement of
// the same facts.

import { readFileSync } from "node:fs";

export const EXPECTED = JSON.parse(readFileSync(new URL("../expected.json", import.meta.url), "utf8"));
