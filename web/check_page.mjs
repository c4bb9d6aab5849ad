// Opens the page from disk in headless Chromium, as a learner would, and uses it as one would: the
// buttons, every key the README names, a tap on a phone, the links, guess mode, both colour
// schemes; and runs axe-core in it. Writes the report lines the page shows to REPORT-FILE, and to
// standard output a transcript, one fact per line, that check_page.cmake judges: each step as
// step_shown.mjs reads it, then lines on the ends, focus, links, guess mode, screen sizes,
// contrast, axe and requests.
// Usage: node check_page.mjs CHROMIUM PAGE.html REPORT-FILE ANSWERS AXE.js|- [SCREENSHOT.png]
// ANSWERS: what each line that carries a value will show, in order, comma-separated.
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { openChromium, runSession, sleep } from "./browsers.mjs";
import { stepShown } from "./step_shown.mjs";

const [chromiumPath, pagePath, reportFile, answerList, axePath, screenshotFile] = process.argv.slice(2);
const answers = answerList.split(",");
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const say = (line) => console.log(line);

const tab = await openChromium(chromiumPath, pageUrl);
const { send, evaluate } = tab;

async function screen(width, height, { touch = false, scheme = "light" } = {}) {
  await send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: touch });
  await send("Emulation.setTouchEmulationEnabled", touch ? { enabled: true, maxTouchPoints: 1 } : { enabled: false });
  await send("Emulation.setEmulatedMedia", { features: [{ name: "prefers-color-scheme", value: scheme }] });
}
async function open(hash = "") {
  // From another page, so that a link that differs only after # still loads the page afresh.
  await send("Page.navigate", { url: "about:blank" });
  await send("Page.navigate", { url: pageUrl + hash });
  for (let tries = 0; tries < 100; ++tries) {
    await sleep(50);
    const state = await evaluate("document.readyState === 'complete' && document.body.dataset.state");
    if (state) return state;
  }
  return "never ready";
}
const keyCodes = { ArrowRight: 39, ArrowDown: 40, ArrowLeft: 37, ArrowUp: 38, Home: 36, End: 35, Enter: 13 };
async function press(key) {
  for (const type of ["keyDown", "keyUp"]) {
    await send("Input.dispatchKeyEvent", { type, key, code: key, windowsVirtualKeyCode: keyCodes[key],
                                           ...(key === "Enter" && type === "keyDown" ? { text: "\r" } : {}) });
  }
}
async function centre(selector) {
  return evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
                            return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
}
async function click(selector) {
  const [x, y] = await centre(selector);
  for (const type of ["mousePressed", "mouseReleased"]) {
    await send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
  }
}
// A tap becomes a click only after the browser has recognised the gesture: wait for the step to change.
async function tap(selector) {
  const [x, y] = await centre(selector);
  const before = await position();
  await send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
  await send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  for (let tries = 0; tries < 100 && (await position()) === before; ++tries) await sleep(20);
}
// Follows a link within the page, as editing the address would, and waits for the page's answer.
const go = (hash) => evaluate(`new Promise((done) => {
  if (location.hash === ${JSON.stringify(hash)}) return done();
  addEventListener('hashchange', () => setTimeout(done), { once: true });
  location.hash = ${JSON.stringify(hash)};
})`);
const position = () => evaluate("document.getElementById('position').textContent.replace(/:.*/, '')");

const read = () => evaluate(stepShown);

// Whether the controls, the explanation, the picture and the lit line of main.cpp are all on
// screen, and nothing needs scrolling sideways; "yes" or what is not.
const allInView = () => evaluate(`(() => {
  const parts = { 'Next': '#next', 'the explanation': '#explanation', 'the picture': '#memory', 'the lit statement': '#statement' };
  const hidden = Object.entries(parts).filter(([, selector]) => {
    const box = document.querySelector(selector).getBoundingClientRect();
    return box.top < 0 || box.bottom > innerHeight || box.left < 0 || box.right > innerWidth;
  }).map(([name]) => name);
  if (document.documentElement.scrollWidth > innerWidth) hidden.push('the page (wider than the screen)');
  for (const view of document.querySelectorAll('pre')) if (view.scrollWidth > view.clientWidth) hidden.push('#' + view.id + ' (cut off at the side)');
  return hidden.length ? 'no: ' + hidden.join(', ') : 'yes';
})()`);

// The contrast between a lit line and the page, as WCAG computes it.
const litContrast = () => evaluate(`(() => {
  const colour = (text) => text.match(/[\\d.]+/g).slice(0, 3).map(Number);
  const luminance = ([r, g, b]) => [r, g, b].map((c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; })
    .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
  const page = luminance(colour(getComputedStyle(document.documentElement).backgroundColor));
  const lit = luminance(colour(getComputedStyle(document.querySelector('#source > span.lit')).backgroundColor));
  return ((Math.max(page, lit) + 0.05) / (Math.min(page, lit) + 0.05)).toFixed(2);
})()`);

async function axe(where) {
  if (axePath === "-") return;
  if (!(await evaluate("typeof axe !== 'undefined'"))) await evaluate(readFileSync(axePath, "utf8"));
  const found = await evaluate(`axe.run(document, { resultTypes: ['violations', 'incomplete'] }).then((result) =>
    ['violations', 'incomplete'].flatMap((type) => result[type].map((rule) =>
      type + ' ' + rule.id + ': ' + rule.nodes.map((node) => node.target.join(' ') + ' ('
        + [...node.any, ...node.all, ...node.none].map((check) => check.data?.messageKey || check.message).join('; ') + ')').join(', '))))`);
  say(`axe ${where}: ${found.length === 0 ? "clean" : found.join("; ")}`);
}

async function learnerSession() {

  // A desktop: every step forwards with Next, ArrowRight and ArrowDown in turn, then back with
  // ArrowLeft and ArrowUp, which must show each step as it was.
  await screen(1280, 800);
  const state = await open();
  say(`page state: ${state}`);
  if (state !== "ready") {
    say(`page said: ${await evaluate("document.getElementById('explanation').textContent")}`);
    return;
  }
  const shown = await evaluate("[...document.querySelectorAll('#report > span .text')].map((line) => line.textContent)");
  writeFileSync(reportFile, shown.map((line) => line + "\n").join(""));
  const total = Number((await evaluate("document.getElementById('position').textContent")).match(/of (\d+)/)[1]);
  // Stepping keeps the address in step without adding to the history (which Chromium caps at 50).
  const historyBefore = await evaluate("history.length");
  const forwards = [await read()];
  say(forwards[0]);
  for (let step = 2; step <= total; ++step) {
    const way = ["next", "ArrowRight", "ArrowDown"][step % 3];
    if (way === "next") await click("#next"); else await press(way);
    forwards.push(await read());
    say(forwards[forwards.length - 1]);
    if (step === 12 && screenshotFile) {
      const { data } = await send("Page.captureScreenshot", { format: "png", clip: { x: 0, y: 0, width: 1280, height: 800, scale: 0.6 } });
      writeFileSync(screenshotFile, Buffer.from(data, "base64"));
    }
  }
  say(`history entries added by stepping: ${(await evaluate("history.length")) - historyBefore}`);
  let backwards = "the same";
  for (let step = total - 1; step >= 1; --step) {
    await press(step % 2 ? "ArrowLeft" : "ArrowUp");
    const again = await read();
    if (again !== forwards[step - 1] && backwards === "the same") backwards = `at step ${step}: ${again}`;
  }
  say(`stepping back with ArrowLeft and ArrowUp: ${backwards}`);
  say(`read out when they change: ${await evaluate("['explanation', 'problems'].map((id) => id + ' ' + document.getElementById(id).getAttribute('aria-live')).join(', ')")}`);

  // Both ends, with both buttons and every key.
  for (const [what, act] of [["Previous", () => click("#previous")], ["ArrowLeft", () => press("ArrowLeft")], ["ArrowUp", () => press("ArrowUp")]]) {
    await act();
    say(`at the first step, ${what}: ${await position()}`);
  }
  await press("End");
  say(`End: ${await position()}`);
  for (const [what, act] of [["Next", () => click("#next")], ["ArrowRight", () => press("ArrowRight")], ["ArrowDown", () => press("ArrowDown")]]) {
    await act();
    say(`at the last step, ${what}: ${await position()}`);
  }
  await press("Home");
  say(`Home: ${await position()}`);

  // A button pressed from the keyboard that disables itself leaves the keyboard on a control.
  await press("ArrowRight");
  await evaluate("document.getElementById('previous').focus()");
  await press("Enter");
  say(`Enter on Previous at step 2: ${await position()}, focus on ${await evaluate("document.activeElement.id || document.activeElement.tagName")}`);
  await press("End");
  await press("ArrowLeft");
  await evaluate("document.getElementById('next').focus()");
  await press("Enter");
  say(`Enter on Next one step from the end: ${await position()}, focus on ${await evaluate("document.activeElement.id || document.activeElement.tagName")}`);

  // Links to a moment, and stepping that adds no history.
  for (const hash of ["#line-9", "#store-2", "#move-3", "#no-such-step"]) {
    await open(hash);
    say(`opening ${hash}: ${await position()}, ${await evaluate("location.hash")}`);
  }

  // Accessibility at several steps, in both colour schemes.
  await open();
  for (const scheme of ["light", "dark"]) {
    await screen(1280, 800, { scheme });
    for (const hash of ["#line-1", "#move-2", "#store-2", "#line-14", "#line-18"]) {
      await go(hash);
      await axe(`${scheme} ${hash}`);
    }
    say(`lit line against the page, ${scheme}: ${await litContrast()}:1`);
  }
  await screen(1280, 800);

  // Guess mode, from its button and from the address: each line that carries a value is asked
  // about before it is shown. The first typed and the first chosen answers are wrong on purpose.
  await open();
  await click("#guess-mode");
  say(`the Guess first button: pressed ${await evaluate("document.getElementById('guess-mode').getAttribute('aria-pressed')")}, ${await evaluate("location.hash")}`);
  await open("#guess");
  let question = 0, wrongChoice = true;
  for (let step = 1; step <= total; ++step) {
    const asking = await evaluate("!document.getElementById('guess').hidden");
    const lines = () => evaluate("[...document.querySelectorAll('#report > span')].filter((line) => line.offsetParent).length");
    const name = await evaluate("location.hash.replace('#guess-', '')");
    if (asking) {
      const ask = await evaluate("document.getElementById('question').textContent");
      const nextDisabled = await evaluate("document.getElementById('next').disabled");
      if (question === 0) {
        await axe("guess mode, asking");
        await press("Enter");
        say(`guess ${name}: Check with nothing typed: ${(await evaluate("!document.getElementById('guess').hidden")) ? "still asking" : "moved on"}`);
      }
      say(`guess ${name}: ${await lines()} lines shown; asks "${ask}"; Next ${nextDisabled ? "disabled" : "enabled"}`);
      const right = answers[question++];
      const choices = await evaluate("[...document.querySelectorAll('#choices button')].map((button) => button.textContent)");
      let given = right;
      if (choices.length) {
        if (wrongChoice) given = choices.find((choice) => choice !== right);
        wrongChoice = false;
        await click(`#choices button:nth-child(${choices.indexOf(given) + 1})`);
      } else {
        if (question === 1) given = String(Number(right) + 1);
        await send("Input.insertText", { text: given });
        await press("Enter");
      }
      say(`guess ${name}: answered ${given}: ${await lines()} lines shown; focus on ${await evaluate("document.activeElement.id")}; said: ${await evaluate("document.getElementById('explanation').textContent")}`);
    }
    if (step < total) await press("ArrowRight");
  }
  say(`guess mode ended at: ${await position()}, ${await evaluate("location.hash")}`);

  // A phone, in portrait, stepped by tapping Next: the controls, the explanation, the picture
  // and the lit line stay in view at every step.
  await screen(360, 740, { touch: true });
  await open();
  let phone = "yes";
  for (let step = 1; step <= total && phone === "yes"; ++step) {
    const inView = await allInView();
    if (inView !== "yes") phone = `at ${await position()}: ${inView}`;
    if (step < total) await tap("#next");
  }
  say(`phone 360x740, tapping Next: ${await position()}; all in view: ${phone}`);
  for (const scheme of ["light", "dark"]) {
    await screen(360, 740, { touch: true, scheme });
    await go("#store-3");
    await axe(`phone ${scheme} #store-3`);
  }

  // A projector: the walk fits without scrolling.
  await screen(1024, 768);
  await open();
  let projector = "yes";
  for (let step = 1; step <= 14; ++step) {
    const inView = await allInView();
    const scrolled = await evaluate("scrollY");
    if (projector === "yes" && (inView !== "yes" || scrolled !== 0)) projector = `at ${await position()}: ${inView}, scrolled ${scrolled}`;
    await press("ArrowRight");
  }
  say(`projector 1024x768, the walk: all in view without scrolling: ${projector}`);

  // A report that says something other than memory holds is shown as a problem: line 2 is
  // changed on its way to the page, to show 5 more than it does.
  const { identifier } = await send("Page.addScriptToEvaluateOnNewDocument", { source: `
    Object.defineProperty(window, "Module", { configurable: true, get() { return this.wrapped; }, set(module) {
      if (!module.damaged) {
        let lines = 0;
        const print = module.print;
        module.print = (text) => print(++lines === 2 ? text.replace(/-?\\d+$/, (value) => Number(value) + 5) : text);
        module.damaged = true;
      }
      this.wrapped = module; } });` });
  await open("#line-2");
  say(`a report that disagrees with memory, at line 2: ${(await read()).split("\n")[0]}; problem: ${await evaluate("document.getElementById('problems').textContent")}`);
  await send("Page.removeScriptToEvaluateOnNewDocument", { identifier });

  // Without JavaScript: the page says what it needs. The protocol's own evaluate still runs.
  await send("Emulation.setScriptExecutionDisabled", { value: true });
  await send("Page.navigate", { url: pageUrl });
  await sleep(500);
  const plain = (await evaluate("document.body.innerText")).replace(/\s+/g, " ");
  say(`without JavaScript: ${plain.match(/This page runs[^.]*\./)?.[0] ?? "no word on it"}`);
  await send("Emulation.setScriptExecutionDisabled", { value: false });
}

await runSession(tab, learnerSession);
