// Opens the page from disk in headless Firefox and steps through it with the keyboard and the
// Next button, through WebDriver BiDi (Firefox's own remote protocol, on a local port that
// Firefox picks). Writes the report lines shown to REPORT-FILE and, to standard output, each step
// as step_shown.mjs reads it, then lines on the ends, console errors and outside requests, which
// check_page.cmake judges as it does Chromium's.
// Usage: node --experimental-websocket check_firefox.mjs FIREFOX PAGE.html REPORT-FILE
import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { openFirefox, runSession, sleep } from "./browsers.mjs";
import { stepShown } from "./step_shown.mjs";

const [firefoxPath, pagePath, reportFile] = process.argv.slice(2);
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const say = (line) => console.log(line);

const tab = await openFirefox(firefoxPath, pageUrl);
const { context, send, evaluate } = tab;

async function session() {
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

await runSession(tab, session);
