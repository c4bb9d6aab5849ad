// Opens the page from disk in headless Firefox and steps through it with the keyboard and the
// Next button, through WebDriver BiDi (Firefox's own remote protocol, on a local port that
// Firefox picks). Writes the report lines shown to REPORT-FILE and, to standard output, each step
// as step_shown.mjs reads it, then lines on the ends, console errors and outside requests, which
// check_page.cmake judges as it does Chromium's.
// Usage: node --experimental-websocket check_firefox.mjs FIREFOX PAGE.html REPORT-FILE
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { stepShown } from "./step_shown.mjs";

const [firefoxPath, pagePath, reportFile] = process.argv.slice(2);
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const say = (line) => console.log(line);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const profile = mkdtempSync(join(tmpdir(), "pointer-demo-firefox-"));
const browser = spawn(firefoxPath, ["--headless", "--no-remote", "--profile", profile, "--remote-debugging-port=0",
                                     "--window-size=1280,800", "about:blank"],
                      { stdio: ["ignore", "ignore", "pipe"] });
let said = "";
const ended = new Promise((done) => browser.on("exit", (code, signal) => done(signal || `exit ${code}`)));
browser.on("error", (error) => { said += `\n${error.message}`; });
// Firefox says on standard error where its WebDriver BiDi server listens.
const address = new Promise((done, reject) => {
  browser.stderr.on("data", (chunk) => {
    said = (said + chunk.toString("utf8")).slice(-4000);
    const found = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(said);
    if (found) done(found[1]);
  });
  ended.then((how) => reject(new Error(`Firefox ended (${how}) before it listened`)));
  setTimeout(() => reject(new Error("Firefox did not start its remote protocol within 60 s")), 60000).unref();
});

let socket;
const waiting = new Map(), errors = [], outside = [];
let nextId = 1;
function send(method, params = {}) {
  const id = nextId++;
  socket.send(JSON.stringify({ id, method, params }));
  return new Promise((done, reject) => waiting.set(id, { done, reject }));
}

async function session() {
  socket = new WebSocket(`${await address}/session`);
  await new Promise((done, reject) => { socket.onopen = done; socket.onerror = () => reject(new Error("no connection to Firefox")); });
  socket.onmessage = ({ data }) => {
    const message = JSON.parse(data);
    if (message.id && waiting.has(message.id)) {
      const { done, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.type === "error") reject(new Error(`${message.error}: ${message.message}`)); else done(message.result);
    } else if (message.method === "log.entryAdded" && message.params.level === "error") {
      errors.push(message.params.text);
    } else if (message.method === "network.beforeRequestSent") {
      const url = message.params.request.url;
      if (url.split("#")[0] !== pageUrl && !url.startsWith("data:") && url !== "about:blank") outside.push(url);
    }
  };
  await send("session.new", { capabilities: {} });
  await send("session.subscribe", { events: ["log.entryAdded", "network.beforeRequestSent"] });
  const { contexts } = await send("browsingContext.getTree", {});
  const context = contexts[0].context;
  // The answer comes back as JSON text: BiDi describes arrays and numbers as typed remote values.
  const evaluate = async (expression) => {
    const answer = await send("script.evaluate", { expression: `JSON.stringify(${expression})`, target: { context }, awaitPromise: false });
    if (answer.type === "exception") throw new Error(`in the page: ${answer.exceptionDetails.text}`);
    return answer.result.value === undefined ? undefined : JSON.parse(answer.result.value);
  };
  // Keys by their WebDriver code points.
  const keys = { ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014", ArrowDown: "\uE015", Home: "\uE011", End: "\uE010" };
  const press = (key) => send("input.performActions", { context, actions: [{ type: "key", id: "keyboard",
    actions: [{ type: "keyDown", value: keys[key] }, { type: "keyUp", value: keys[key] }] }] });
  const click = async (selector) => {
    const [x, y] = await evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
                                            return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);
    await send("input.performActions", { context, actions: [{ type: "pointer", id: "mouse", actions: [
      { type: "pointerMove", x, y }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }] });
  };
  const position = () => evaluate("document.getElementById('position').textContent.replace(/:.*/, '')");

  await send("browsingContext.navigate", { context, url: pageUrl, wait: "complete" });
  let state;
  for (let tries = 0; tries < 100 && !state; ++tries) {
    state = await evaluate("document.body.dataset.state");
    if (!state) await sleep(50);
  }
  say(`page state: ${state || "never ready"}`);
  if (state !== "ready") return;
  const shown = await evaluate("[...document.querySelectorAll('#report > span .text')].map((line) => line.textContent)");
  writeFileSync(reportFile, shown.map((line) => line + "\n").join(""));
  const total = Number((await evaluate("document.getElementById('position').textContent")).match(/of (\d+)/)[1]);
  say(await evaluate(stepShown));
  for (let step = 2; step <= total; ++step) {
    const way = ["next", "ArrowRight", "ArrowDown"][step % 3];
    if (way === "next") await click("#next"); else await press(way);
    say(await evaluate(stepShown));
  }
  await press("ArrowLeft");
  await press("ArrowUp");
  say(`ArrowLeft and ArrowUp from the last step: ${await position()}`);
  await press("Home");
  say(`Home: ${await position()}`);
  await press("End");
  say(`End: ${await position()}`);
}

try {
  await session();
} catch (error) {
  say(`page check failed: ${error.stack || error}`);
  say(`What Firefox said:\n${said.trim() || "(none)"}`);
  process.exitCode = 1;
} finally {
  say(`console errors: ${errors.length}`);
  errors.forEach((error) => say(`console error: ${error}`));
  say(`requests outside the page: ${outside.length}`);
  outside.forEach((url) => say(`request: ${url}`));
  // Closed through the protocol and waited for, killed if it will not go; its profile goes after.
  const killer = setTimeout(() => browser.kill("SIGKILL"), 10000);
  if (socket && socket.readyState === 1) send("browser.close").catch(() => {});
  else browser.kill("SIGTERM");
  await ended;
  clearTimeout(killer);
  socket?.close();
  try {
    rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  } catch (error) {
    say(`the browser's profile could not be removed: ${error.message}`);
  }
}
