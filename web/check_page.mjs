// Opens the page from disk in headless Chromium, as a learner would, and uses it as one would: the
// buttons, every key the README names, a tap on a phone, the links, guess mode, both colour
// schemes, four screens and a 200% zoom; and runs axe-core in it. Writes the report lines the page
// shows to REPORT-FILE, and to standard output a transcript, one fact per line, that
// check_page.cmake judges: each step as step_shown.mjs reads it, then lines on the ends, focus,
// links, guess mode, screens, contrast, axe and requests.
// Usage: node check_page.mjs CHROMIUM PAGE.html REPORT-FILE ANSWERS AXE.js|- [SCREENSHOT.png]
//        node check_page.mjs CHROMIUM PAGE.html REPORT-FILE variant
// ANSWERS: what each question will have for its answer, in order, comma-separated. With `variant`,
// only the steps, as a page built from an edited main.cpp shows them.
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { openChromium, runSession, sleep } from "./browsers.mjs";
import { layoutShown, stepShown } from "./step_shown.mjs";

const [chromiumPath, pagePath, reportFile, answerList, axePath, screenshotFile] = process.argv.slice(2);
const pageUrl = pathToFileURL(resolve(pagePath)).href;
const say = (line) => console.log(line);

const tab = await openChromium(chromiumPath, pageUrl);
const { send, evaluate } = tab;

async function screen(width, height, { touch = false, scheme = "light", zoom = 1 } = {}) {
  // A zoom of 200% is a screen half as wide and high in CSS pixels, drawn with twice the pixels.
  await send("Emulation.setDeviceMetricsOverride", { width: Math.round(width / zoom), height: Math.round(height / zoom),
                                                     deviceScaleFactor: zoom, mobile: touch });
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
const text = (id) => evaluate(`document.getElementById(${JSON.stringify(id)}).textContent`);
const asking = () => evaluate("(() => { const form = document.getElementById('guess'); return !form.hidden && !form.classList.contains('idle'); })()");
const reportLines = () => evaluate("document.querySelectorAll('#report > span').length");
const read = () => evaluate(stepShown);
const total = async () => Number((await text("position")).match(/of (\d+)/)[1]);

// Types an answer and checks it, as a learner does.
async function type(answer) {
  await evaluate("document.getElementById('answer').focus()");
  await send("Input.insertText", { text: answer });
  await press("Enter");
}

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

// Every name and value in the accessibility tree, as a screen reader would be told them.
async function accessibleText() {
  await send("Accessibility.enable");
  const { nodes } = await send("Accessibility.getFullAXTree");
  return nodes.filter((node) => !node.ignored).map((node) => `${node.name?.value ?? ""} ${node.value?.value ?? ""}`).join("\n");
}

// Walks every step, in guess mode answering each question rightly, and says how far the picture
// and the Next button moved and whether the lit statement and, on a phone, the line just written
// were on screen at every step.
async function walkMeasured(guess, width, phone) {
  await open(guess ? "#guess" : "");
  const steps = await total();
  const tops = { next: [], memory: [] };
  const unseen = [];
  for (let step = 1; step <= steps; ++step) {
    for (const pass of guess ? [0, 1] : [1]) {
      const layout = await evaluate(layoutShown(width));
      const [, next, memory, statement, latest, wide] = /next (\S+) memory (\S+) statement (\S+) latest (\S+) wide (\S+)/.exec(layout);
      tops.next.push(Number(next));
      tops.memory.push(Number(memory));
      if (statement !== "in" || (phone && latest === "out") || wide === "yes") unseen.push(`step ${step}: ${layout}`);
      if (pass === 0) {
        if (!(await asking())) break;
        await type(await evaluate("lesson.steps[current].question.answer"));
      }
    }
    if (step < steps) await click("#next");
  }
  const spread = (values) => (Math.max(...values) - Math.min(...values)).toFixed(1);
  return `Next moved ${spread(tops.next)} px, the picture ${spread(tops.memory)} px, `
    + `statement and latest line in view: ${unseen.length ? unseen.slice(0, 3).join(" | ") : "yes"}`;
}

async function variantSession() {
  await screen(1280, 800);
  const state = await open();
  say(`page state: ${state}`);
  say(`page said: ${await text("explanation")}`);
  say(`buttons disabled: ${await evaluate("['previous', 'next', 'guess-mode'].map((id) => document.getElementById(id).disabled).join(',')")}`);
  const shown = await evaluate("[...document.querySelectorAll('#report > span .text')].map((line) => line.textContent)");
  writeFileSync(reportFile, shown.map((line) => line + "\n").join(""));
  if (state !== "ready") return;
  const steps = await total();
  for (let step = 1; step <= steps; ++step) {
    say(await read());
    if (step < steps) await click("#next");
  }
  await open("#guess");
  say(`guess asks: ${await text("question")}`);
}

async function learnerSession() {
  // A desktop: every step forwards with Next and ArrowRight in turn, then back with ArrowLeft,
  // which must show each step as it was.
  await screen(1280, 800);
  const state = await open();
  say(`page state: ${state}`);
  if (state !== "ready") {
    say(`page said: ${await text("explanation")}`);
    return;
  }
  const steps = await total();
  // Stepping keeps the address in step without adding to the history (which Chromium caps at 50).
  const historyBefore = await evaluate("history.length");
  const forwards = [await read()];
  say(forwards[0]);
  for (let step = 2; step <= steps; ++step) {
    if (step % 2) await click("#next"); else await press("ArrowRight");
    forwards.push(await read());
    say(forwards[forwards.length - 1]);
    if (step === 12 && screenshotFile) {
      const { data } = await send("Page.captureScreenshot", { format: "png", clip: { x: 0, y: 0, width: 1280, height: 800, scale: 0.6 } });
      writeFileSync(screenshotFile, Buffer.from(data, "base64"));
    }
  }
  // The whole report, as the program wrote it, once the last step is shown.
  const shown = await evaluate("[...document.querySelectorAll('#report > span .text')].map((line) => line.textContent)");
  writeFileSync(reportFile, shown.map((line) => line + "\n").join(""));
  say(`history entries added by stepping: ${(await evaluate("history.length")) - historyBefore}`);
  let backwards = "the same";
  for (let step = steps - 1; step >= 1; --step) {
    await press("ArrowLeft");
    const again = await read();
    if (again !== forwards[step - 1] && backwards === "the same") backwards = `at step ${step}: ${again}`;
  }
  say(`stepping back with ArrowLeft: ${backwards}`);
  say(`read out when they change: ${await evaluate("['explanation', 'problems'].map((id) => id + ' ' + document.getElementById(id).getAttribute('aria-live')).join(', ')")}`);
  // Up and Down are the page's own: they scroll it, and leave the step as it is.
  await press("ArrowDown");
  await press("ArrowDown");
  // Scrolling by key may be smooth: wait for it to begin.
  for (let tries = 0; tries < 50 && (await evaluate("scrollY")) === 0; ++tries) await sleep(20);
  say(`ArrowDown twice at the first step: ${await position()}, scrolled ${(await evaluate("scrollY")) > 0 ? "down" : "not at all"}`);
  await press("ArrowUp");
  await press("ArrowUp");

  // Both ends, with both buttons and every key.
  for (const [what, act] of [["Previous", () => click("#previous")], ["ArrowLeft", () => press("ArrowLeft")]]) {
    await act();
    say(`at the first step, ${what}: ${await position()}`);
  }
  await press("End");
  say(`End: ${await position()}`);
  for (const [what, act] of [["Next", () => click("#next")], ["ArrowRight", () => press("ArrowRight")]]) {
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

  // Links to a moment.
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

  // Guess mode, from its button (which keeps the step) and from the address: each question is
  // asked before its answer is anywhere on the page. The first answer and the first increment
  // answer are wrong on purpose; a word and a decimal are asked again.
  await open("#line-9");
  await click("#guess-mode");
  say(`the Guess first button at step 17: pressed ${await evaluate("document.getElementById('guess-mode').getAttribute('aria-pressed')")}, ${await position()}, ${await evaluate("location.hash")}`);
  await click("#guess-mode");
  say(`and again: pressed ${await evaluate("document.getElementById('guess-mode').getAttribute('aria-pressed')")}, ${await position()}`);
  await open("#guess");
  const answers = answerList.split(",");
  let question = 0, wrongIncrement = true;
  for (let step = 1; step <= steps; ++step) {
    const name = await evaluate("location.hash.replace('#guess-', '')");
    if (await asking()) {
      const ask = await text("question");
      const nextDisabled = await evaluate("document.getElementById('next').disabled");
      if (question === 0) await axe("guess mode, asking");
      say(`guess ${name}: ${await reportLines()} lines shown; asks "${ask}"; Next ${nextDisabled ? "disabled" : "enabled"}`);
      const right = answers[question++];
      let given = right;
      if (question === 1) {
        await press("Enter");
        say(`guess ${name}: Check with nothing typed: ${(await asking()) ? "still asking" : "moved on"}; hint: ${await text("hint")}`);
        given = String(Number(right) + 1);
      }
      if (question === 2) {
        for (const word of ["four", "3.0", "0x"]) {
          await type(word);
          say(`guess ${name}: answered ${word}: ${(await asking()) ? "still asking" : "moved on"}; hint: ${await text("hint")}`);
          await evaluate("document.getElementById('answer').value = ''");
        }
      }
      if (/increment/.test(ask) && wrongIncrement) {
        // The answer is nowhere yet: not in the page, not in what a screen reader is told.
        const page = await evaluate("document.body.innerText + document.body.textContent");
        const spoken = await accessibleText();
        const leaks = ["= 1 element", "increment is 1", `${right} integer`].filter((leak) => page.includes(leak) || spoken.includes(leak));
        say(`guess ${name}: before the answer, the answer shown: ${leaks.length ? leaks.join(", ") : "nowhere"}`);
        given = "4";
        wrongIncrement = false;
      }
      await type(given);
      say(`guess ${name}: answered ${given}: ${await reportLines()} lines shown; focus on ${await evaluate("document.activeElement.id")}; said: ${await text("explanation")}`);
    }
    if (step < steps) await press("ArrowRight");
  }
  say(`guess mode ended at: ${await position()}, ${await evaluate("location.hash")}`);
  say(`summary: ${await text("summary")}`);
  await axe("guess mode, the summary");
  await click("#summary a");
  say(`the summary's first link: ${await position()}, ${await evaluate("location.hash")}`);

  // Four screens and a 200% zoom, in normal and guess mode: the buttons and the picture stay
  // put, and the lit statement and the line just written are on screen, at every step.
  const screens = [["phone 360x740", 360, 740, { touch: true }], ["phone 412x915", 412, 915, { touch: true }],
                   ["projector 1024x768", 1024, 768, {}], ["desktop 1280x800", 1280, 800, {}],
                   ["desktop 1280x800 at 200%", 1280, 800, { zoom: 2 }]];
  for (const [name, width, height, options] of screens) {
    await screen(width, height, options);
    await open();
    say(`${name} shows ${await evaluate("innerWidth + 'x' + innerHeight + ' CSS pixels at ' + devicePixelRatio")}`);
    const phone = Boolean(options.touch);
    for (const guess of [false, true]) {
      say(`${name}${guess ? ", guess mode" : ""}: ${await walkMeasured(guess, Math.round(width / (options.zoom || 1)), phone)}`);
    }
  }
  // A phone stepped by tapping.
  await screen(360, 740, { touch: true });
  await open();
  for (let step = 1; step < steps; ++step) await tap("#next");
  say(`phone 360x740, tapping Next: ${await position()}`);
  for (const scheme of ["light", "dark"]) {
    await screen(360, 740, { touch: true, scheme });
    await go("#store-3");
    await axe(`phone ${scheme} #store-3`);
  }

  // A report that says something other than memory holds is shown as a problem: line 2 is
  // changed on its way to the page, to show 5 more than it does.
  await screen(1280, 800);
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
  say(`a report that disagrees with memory, at line 2: ${(await read()).split("\n")[0]}; problem: ${await text("problems")}`);
  await send("Page.removeScriptToEvaluateOnNewDocument", { identifier });

  // Without JavaScript: the page says what it needs. The protocol's own evaluate still runs.
  await send("Emulation.setScriptExecutionDisabled", { value: true });
  await send("Page.navigate", { url: pageUrl });
  await sleep(500);
  const plain = (await evaluate("document.body.innerText")).replace(/\s+/g, " ");
  say(`without JavaScript: ${plain.match(/This page runs[^.]*\./)?.[0] ?? "no word on it"}`);
  await send("Emulation.setScriptExecutionDisabled", { value: false });
}

await runSession(tab, answerList === "variant" ? variantSession : learnerSession);
