// Measures how soon the page is ready to step through, opened from disk in headless Chromium: the
// time from the start of the navigation to the moment the program has run and the page has drawn
// its first step (the page's "ready" mark). Loads it LOADS times, each from a blank tab, and prints
// the first load (Chromium compiles the WebAssembly afresh), the median and the slowest, and the
// file's size beside the targets (1 s, 400 KB). A benchmark: it reports, it never fails on a slow
// machine.
//
// Usage: node bench/page.mjs [PAGE.html] [LOADS]
//   (default build/web/page/pointer-demo.html, from `cmake --workflow --preset web`; 20 loads)
// Needs: node and chromium.
import { existsSync, statSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { openChromium, sleep } from "../web/browsers.mjs";

const page = process.argv[2] || "build/web/page/pointer-demo.html";
const loads = Number(process.argv[3] || 20);
if (!existsSync(page)) {
  console.error(`bench/page.mjs: no page at ${page}: build it with cmake --workflow --preset web`);
  process.exit(2);
}
const chromium = ["/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"].find(existsSync);
if (!chromium) {
  console.error("bench/page.mjs: Chromium is missing (Debian package: chromium)");
  process.exit(2);
}

const pageUrl = pathToFileURL(resolve(page)).href;
const tab = await openChromium(chromium, pageUrl);
try {
  const times = [];
  for (let load = 0; load < loads; ++load) {
    await tab.send("Page.navigate", { url: "about:blank" });
    await tab.send("Page.navigate", { url: pageUrl });
    let ready;
    for (let tries = 0; tries < 200 && ready === undefined; ++tries) {
      await sleep(10);
      ready = await tab.evaluate("performance.getEntriesByName('ready')[0]?.startTime");
    }
    if (ready === undefined) throw new Error("the page never became ready");
    times.push(ready);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const ms = (value) => `${value.toFixed(0)} ms`;
  console.log(`page: ${page}, ${(statSync(page).size / 1024).toFixed(0)} KB (target: at most 400 KB)`);
  console.log(`ready to step, over ${loads} loads: first ${ms(times[0])}, median ${ms(sorted[Math.floor(loads / 2)])}, `
              + `slowest ${ms(sorted[loads - 1])} (target: under 1 s)`);
} finally {
  await tab.close();
}
