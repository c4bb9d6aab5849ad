// Opens the page from disk in headless Firefox and steps through it with the keyboard and the
// Next button, through WebDriver BiDi (Firefox's own remote protocol, on a local port that
// Firefox picks). Writes the report lines shown to REPORT-FILE and, to standard output, each step
// as step_shown.mjs reads it, then lines on the ends, how far the picture and the buttons moved
// on four screens and at 200% zoom in normal and guess mode, console errors and outside requests,
// which check_page.cmake judges as it does Chromium's.
// Usage: node --experimental-websocket check_firefox.mjs FIREFOX PAGE.html REPORT-FILE
import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { openFirefox, runSession, sleep } from "./browsers.mjs";
import { measureStill, stepShown } from "./step_shown.mjs";

const [firefoxPath, pagePath, reportFile] = process.argv.slice(2);
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const say = (line) => console.log(line);

const tab = await openFirefox(firefoxPath, pageUrl);
const { context, send, evaluate } = tab;

async function session() {
  // Keys by their WebDriver code points.
  const keys = { ArrowLeft: "\uE012", ArrowRight: "\uE014", Home: "\uE011", End: "\uE010" };
  const press = (key) => send("input.performActions", { context, actions: [{ type: "key", id: "keyboard",
    actions: [{ type: "keyDown", value: keys[key] }, { type: "keyUp", value: keys[key] }] }] });
  const click = async (selector) => {
    const [x, y] = await evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
                                            return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);
    await send("input.performActions", { context, actions: [{ type: "pointer", id: "mouse", actions: [
      { type: "pointerMove", x, y }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }] });
  };
  const position = () => evaluate("document.getElementById('position').textContent.replace(/:.*/, '')");

  // Opens the page afresh, from another one, so that a link that differs only after # loads too.
  const load = async (hash = "") => {
    await send("browsingContext.navigate", { context, url: "about:blank", wait: "complete" });
    await send("browsingContext.navigate", { context, url: pageUrl + hash, wait: "complete" });
    let state;
    for (let tries = 0; tries < 100 && !state; ++tries) {
      state = await evaluate("document.body.dataset.state");
      if (!state) await sleep(50);
    }
    return state || "never ready";
  };
  const state = await load();
  say(`page state: ${state}`);
  if (state !== "ready") return;
  const total = Number((await evaluate("document.getElementById('position').textContent")).match(/of (\d+)/)[1]);
  say(await evaluate(stepShown));
  for (let step = 2; step <= total; ++step) {
    if (step % 2) await click("#next"); else await press("ArrowRight");
    say(await evaluate(stepShown));
  }
  const shown = await evaluate("[...document.querySelectorAll('#report > span .text')].map((line) => line.textContent)");
  writeFileSync(reportFile, shown.map((line) => line + "\n").join(""));
  await press("ArrowLeft");
  await press("ArrowLeft");
  say(`ArrowLeft twice from the last step: ${await position()}`);
  await press("Home");
  say(`Home: ${await position()}`);
  await press("End");
  say(`End: ${await position()}`);

  // Four screens and a 200% zoom (half the CSS pixels, twice the device pixels), in normal and
  // guess mode: how far Next and the picture moved, and whether the lit statement and, on a
  // phone, the line just written were on screen at every step.
  const screens = [["phone 360x740", 360, 740, 1], ["phone 412x915", 412, 915, 1], ["projector 1024x768", 1024, 768, 1],
                   ["desktop 1280x800", 1280, 800, 1], ["desktop 1280x800 at 200%", 1280, 800, 2]];
  for (const [name, width, height, zoom] of screens) {
    const css = { width: Math.round(width / zoom), height: Math.round(height / zoom) };
    await send("browsingContext.setViewport", { context, viewport: css, devicePixelRatio: zoom });
    await load();
    say(`${name} shows ${await evaluate("innerWidth + 'x' + innerHeight + ' CSS pixels at ' + devicePixelRatio")}`);
    for (const guess of [false, true]) {
      await load(guess ? "#guess" : "");
      const answer = async (text) => {
        await evaluate(`document.getElementById('answer').value = ${JSON.stringify(text)}`);
        await click("#check");
      };
      const still = await measureStill({ evaluate, click, answer, steps: total, width: css.width, phone: width < 600 });
      say(`${name}${guess ? ", guess mode" : ""}: ${still}`);
    }
  }
}

await runSession(tab, session);
