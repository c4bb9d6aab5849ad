// Opens the page from disk in headless Chromium, as a learner would, and steps through it with
// real key presses and a click, through the DevTools protocol on a pipe (no server, no network).
// Writes the report lines the page shows to REPORT-FILE, and one line per step to standard output:
//   step N: cursor K|none values A,B,C,D,E lit L[,M]
// then "fits a phone's width: yes|no", "console errors: N" and "requests outside the page: N".
// The checks are check_page.cmake's.
// Usage: node check_page.mjs CHROMIUM PAGE.html REPORT-FILE [SCREENSHOT.png]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [chromiumPath, pagePath, reportFile, screenshotFile] = process.argv.slice(2);
const profile = mkdtempSync(join(tmpdir(), "pointer-demo-page-"));
const browser = spawn(chromiumPath, [
  "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
  "--disable-extensions", "--remote-debugging-pipe", `--user-data-dir=${profile}`, "about:blank",
], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
// What Chromium itself says, shown when the check fails: why it could not start, for one.
let browserSaid = "";
browser.stderr.on("data", (chunk) => { browserSaid = (browserSaid + chunk.toString("utf8")).slice(-4000); });
const browserEnded = new Promise((done) => browser.on("exit", (code, signal) => done(signal || `exit ${code}`)));
browserEnded.then((how) => {
  waiting.forEach(({ reject }) => reject(new Error(`Chromium ended (${how}) before it answered`)));
  waiting.clear();
});
browser.on("error", (error) => { browserSaid += `\n${error.message}`; });

// The protocol: JSON messages, each ended by a NUL byte; commands on fd 3, answers on fd 4.
let nextId = 1, received = "";
const waiting = new Map(), listeners = [];
browser.stdio[4].on("data", (chunk) => {
  received += chunk.toString("utf8");
  let end;
  while ((end = received.indexOf("\0")) >= 0) {
    const message = JSON.parse(received.slice(0, end));
    received = received.slice(end + 1);
    if (message.id && waiting.has(message.id)) {
      const { resolve: done, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error))); else done(message.result);
    } else {
      listeners.forEach((listener) => listener(message));
    }
  }
});
// A write to a browser that has gone fails with EPIPE; the reason is told with its own words.
browser.stdio[3].on("error", () => {});
browser.stdio[4].on("error", () => {});
function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
  return new Promise((done, reject) => waiting.set(id, { resolve: done, reject }));
}
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function main() {
  const { targetInfos } = await send("Target.getTargets");
  const page = targetInfos.find((target) => target.type === "page");
  const { sessionId } = await send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
  const inPage = (method, params) => send(method, params, sessionId);
  const errors = [], outside = [];
  const pageUrl = pathToFileURL(resolve(pagePath)).href;
  listeners.push((message) => {
    if (message.sessionId !== sessionId) return;
    if (message.method === "Network.requestWillBeSent") {
      const url = message.params.request.url;
      if (url !== pageUrl && !url.startsWith("data:")) outside.push(url);
    }
    if (message.method === "Runtime.exceptionThrown") errors.push(message.params.exceptionDetails.text);
    if (message.method === "Runtime.consoleAPICalled" && ["error", "assert"].includes(message.params.type)) {
      errors.push(message.params.args.map((arg) => arg.value).join(" "));
    }
    if (message.method === "Log.entryAdded" && message.params.entry.level === "error") {
      errors.push(message.params.entry.text);
    }
  });
  await Promise.all(["Runtime", "Log", "Page", "Network"].map((domain) => inPage(`${domain}.enable`)));
  const evaluate = async (expression) =>
    (await inPage("Runtime.evaluate", { expression, returnByValue: true })).result.value;
  const viewport = (width, height) =>
    inPage("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: width < 600 });

  await viewport(1200, 900);
  await inPage("Page.navigate", { url: pageUrl });
  let state;
  for (let tries = 0; tries < 100 && !state; ++tries) {
    await sleep(100);
    state = await evaluate("document.body && document.body.dataset.state");
  }
  if (state !== "ready") {
    console.log(`page state: ${state || "never ready"}: ${await evaluate("document.getElementById('explanation').textContent")}`);
  }
  const shown = await evaluate("[...document.querySelectorAll('#report span')].map((line) => line.textContent)");
  writeFileSync(reportFile, shown.map((line) => line + "\n").join(""));

  const read = () => evaluate(`(() => {
    const rows = [...document.querySelectorAll('#memory tbody tr')];
    const cursor = rows.findIndex((row) => row.cells[3].textContent.includes('cursor points here'));
    const lit = [...document.querySelectorAll('#source span')].flatMap((line, index) => line.classList.contains('lit') ? [index + 1] : []);
    const current = [...document.querySelectorAll('#report span')].findIndex((line) => line.getAttribute('aria-current') === 'step');
    return 'step ' + (current + 1) + ': cursor ' + (cursor < 0 ? 'none' : cursor)
      + ' values ' + rows.map((row) => row.cells[2].textContent).join(',') + ' lit ' + lit.join(',');
  })()`);
  const press = async (key, code) => {
    for (const type of ["keyDown", "keyUp"]) {
      await inPage("Input.dispatchKeyEvent", { type, key, code, windowsVirtualKeyCode: code === "ArrowRight" ? 39 : 37 });
    }
  };
  const click = async (selector) => {
    const box = await evaluate(`(() => { const r = document.querySelector('${selector}').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
    for (const type of ["mousePressed", "mouseReleased"]) {
      await inPage("Input.dispatchMouseEvent", { type, x: box[0], y: box[1], button: "left", clickCount: 1 });
    }
  };

  if (state === "ready") {
    // Step 1, then the Next button to step 2, then the arrow keys (one step back and on again).
    console.log(await read());
    await click("#next");
    console.log(await read());
    await press("ArrowLeft", "ArrowLeft");
    await press("ArrowRight", "ArrowRight");
    for (let step = 3; step <= shown.length; ++step) {
      await press("ArrowRight", "ArrowRight");
      console.log(await read());
      if (step === 9 && screenshotFile) {
        const { data } = await inPage("Page.captureScreenshot", { format: "png", clip: { x: 0, y: 0, width: 1200, height: 860, scale: 0.7 } });
        writeFileSync(screenshotFile, Buffer.from(data, "base64"));
      }
    }
    await viewport(360, 740);
    await sleep(100);
    const fits = await evaluate("document.documentElement.scrollWidth <= window.innerWidth");
    console.log(`fits a phone's width: ${fits ? "yes" : "no"}`);
  }
  console.log(`console errors: ${errors.length}`);
  errors.forEach((error) => console.log(`console error: ${error}`));
  console.log(`requests outside the page: ${outside.length}`);
  outside.forEach((url) => console.log(`request: ${url}`));
}

main()
  .catch((error) => {
    console.log(`page check failed: ${error.stack || error}`);
    console.log(`What Chromium said:\n${browserSaid.trim() || "(none)"}`);
    process.exitCode = 1;
  })
  // The browser is asked to close, so that its helper processes end with it, and killed if it
  // does not; its profile is removed after that. Clean-up never decides the verdict.
  .finally(async () => {
    const killer = setTimeout(() => browser.kill("SIGKILL"), 5000);
    send("Browser.close").catch(() => {});
    await browserEnded;
    clearTimeout(killer);
    try {
      rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
    } catch (error) {
      console.log(`the browser's profile could not be removed: ${error.message}`);
    }
  });
