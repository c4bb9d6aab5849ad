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
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { openChromium, runSession, sleep } from "./browsers.mjs";
import { askingShown, measureStill, stepShown } from "./step_shown.mjs";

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
const asking = () => evaluate(askingShown);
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

// Type sizes, contrast and what is on screen, in the projector view: the smallest code, value,
// and address or name in the picture, in CSS pixels; the lowest contrast of any text in the
// stage against what is behind it (WCAG); whether the buttons, the lit statement, the picture and
// the explanation's start are on screen.
const projectorShown = `(() => {
  const px = (selector) => Math.min(...[...document.querySelectorAll(selector)].map((part) => parseFloat(getComputedStyle(part).fontSize)));
  const colour = (text) => text.match(/[\\d.]+/g).map(Number);
  const luminance = ([r, g, b]) => [r, g, b].map((c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; })
    .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
  const behind = (part) => {
    for (let at = part; at; at = at.parentElement) {
      const [r, g, b, a = 1] = colour(getComputedStyle(at).backgroundColor);
      if (a > 0) return [r, g, b];
    }
    return colour(getComputedStyle(document.documentElement).backgroundColor);
  };
  let lowest = Infinity;
  for (const part of document.querySelectorAll('.stage *')) {
    const own = [...part.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim());
    if (!own || !part.getClientRects().length || getComputedStyle(part).visibility === 'hidden') continue;
    if (part.closest('.visually-hidden, [hidden], button:disabled')) continue;
    const fore = luminance(colour(getComputedStyle(part).color)), back = luminance(behind(part));
    lowest = Math.min(lowest, (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05));
  }
  const seen = (selector) => { const box = document.querySelector(selector).getBoundingClientRect();
    return box.top >= 0 && box.bottom <= innerHeight && box.left >= 0 && box.right <= innerWidth; };
  const explanation = document.getElementById('explanation').getBoundingClientRect();
  const inView = seen('#next') && seen('#statement') && seen('#memory') && explanation.top >= 0 && explanation.top + 20 <= innerHeight;
  return 'code ' + px('#statement .text') + ' values ' + px('#memory .value') + ' addresses and names '
    + px('#memory .address, #memory .index, #memory .name, #memory .box') + ' contrast ' + lowest.toFixed(2)
    + ' in view ' + (inView && scrollY === 0 && document.documentElement.scrollWidth <= innerWidth ? 'yes' : 'no');
})()`;

// The projector view, the page in a sandboxed frame of a course page, and the walk printed.
async function classroom() {
  const steps = await total();
  for (const [width, height] of [[1024, 768], [1920, 1080]]) {
    for (const scheme of ["light", "dark"]) {
      await screen(width, height, { scheme });
      await open("#large");
      const worst = { code: Infinity, values: Infinity, names: Infinity, contrast: Infinity };
      const notSeen = [];
      for (let step = 1; step <= steps; ++step) {
        const [, code, values, names, contrast, inView] = /code (\S+) values (\S+) addresses and names (\S+) contrast (\S+) in view (\S+)/
          .exec(await evaluate(projectorShown));
        worst.code = Math.min(worst.code, code);
        worst.values = Math.min(worst.values, values);
        worst.names = Math.min(worst.names, names);
        worst.contrast = Math.min(worst.contrast, contrast);
        if (inView !== "yes") notSeen.push(step);
        if (step < steps) await press("PageDown");
      }
      say(`projector ${width}x${height} ${scheme}: ${await position()}; code ${worst.code} px, values ${worst.values} px, `
          + `addresses and names ${worst.names} px, lowest contrast ${worst.contrast.toFixed(2)}:1, `
          + `all in view without scrolling: ${notSeen.length ? `no, at steps ${notSeen.join(" ")}` : "yes"}`);
      if (width === 1024) await axe(`projector ${scheme}`);
    }
  }
  await screen(1024, 768);
  if (screenshotFile) {
    // The README's picture of the projector view.
    await open("#large-store-3");
    const { data } = await send("Page.captureScreenshot", { format: "png", clip: { x: 0, y: 0, width: 1024, height: 768, scale: 0.6 } });
    writeFileSync(screenshotFile.replace(/\.png$/, "-projector.png"), Buffer.from(data, "base64"));
  }
  await open("#large-line-9");
  await press("PageUp");
  await press("PageUp");
  say(`projector, PageUp twice from line 9: ${await position()}, ${await evaluate("location.hash")}`);
  await open("#line-9");
  await click("#projector");
  say(`the Projector view button at line 9: pressed ${await evaluate("document.getElementById('projector').getAttribute('aria-pressed')")}, ${await position()}, ${await evaluate("location.hash")}`);

  // A course page with the page in a sandboxed frame, and a button of its own with the focus.
  await screen(1024, 768);
  const folder = mkdtempSync(join(tmpdir(), "pointer-demo-host-"));
  try {
    const host = join(folder, "course.html");
    writeFileSync(host, `<!doctype html><html lang="en"><title>A course page</title>
      <button id="host-button" autofocus>The course's own button</button>
      <iframe title="pointer-demo, step by step" src="${pageUrl}#embed" sandbox="allow-scripts"
              width="600" height="400" style="border: 0"></iframe>`);
    const hostUrl = pathToFileURL(host).href;
    tab.also.push(hostUrl);
    await tab.watchFrames();
    await send("Page.navigate", { url: hostUrl });
    for (let tries = 0; tries < 100 && !tab.frames.length; ++tries) await sleep(50);
    const inFrame = (expression) => tab.inFrame(0, expression);
    for (let tries = 0; tries < 100 && (await inFrame("document.body && document.body.dataset.state")) !== "ready"; ++tries) await sleep(50);
    const historyBefore = await evaluate("history.length");
    say(`embedded, once loaded: the host's focus on ${await evaluate("document.activeElement.id || document.activeElement.tagName")}`);
    const frameBox = await evaluate("(() => { const r = document.querySelector('iframe').getBoundingClientRect(); return [r.x, r.y]; })()");
    const [x, y] = await inFrame("(() => { const r = document.getElementById('next').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    for (const type of ["mousePressed", "mouseReleased"]) {
      await send("Input.dispatchMouseEvent", { type, x: frameBox[0] + x, y: frameBox[1] + y, button: "left", clickCount: 1 });
    }
    const framePosition = () => inFrame("document.getElementById('position').textContent.replace(/:.*/, '')");
    say(`embedded, a click on Next: ${await framePosition()}`);
    const inEmbed = [];
    for (let step = 2; step < steps; ++step) {
      await press(step % 2 ? "ArrowRight" : "PageDown");
      const layout = await inFrame(`(() => {
        const seen = (part) => { const box = part.getBoundingClientRect(); return box.top >= 0 && box.bottom <= innerHeight && box.right <= innerWidth; };
        const parts = ['#next', '#statement', '#memory', '#latest'].map((selector) => document.querySelector(selector));
        const explanation = document.getElementById('explanation').getBoundingClientRect();
        return parts.every(seen) && explanation.top + 14 <= innerHeight && scrollY === 0 ? 'yes' : 'no at ' + location.hash;
      })()`);
      if (layout !== "yes") inEmbed.push(layout);
    }
    say(`embedded, keys after the click: ${await framePosition()}; buttons, statement, picture, latest line and explanation in view without scrolling: ${inEmbed.length ? inEmbed.slice(0, 3).join(", ") : "yes"}`);
    say(`embedded, the host's history entries added: ${(await evaluate("history.length")) - historyBefore}, its address ${await evaluate("location.hash") || "unchanged"}`);
    // In guess mode the page would put the keyboard in its answer field: not before it is used.
    writeFileSync(host, readFileSync(host, "utf8").replace("#embed", "#embed-guess"));
    tab.frames.length = 0;
    await send("Page.navigate", { url: hostUrl });
    for (let tries = 0; tries < 100 && !tab.frames.length; ++tries) await sleep(50);
    for (let tries = 0; tries < 100 && (await inFrame("document.body && document.body.dataset.state")) !== "ready"; ++tries) await sleep(50);
    await sleep(200);
    say(`embedded in guess mode, once loaded: the host's focus on ${await evaluate("document.activeElement.id || document.activeElement.tagName")}`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }

  // Printed, on A4 and Letter: the walk, and in guess mode the worksheet.
  const pdftotext = spawnSync("pdftotext", ["-v"]).error ? null : "pdftotext";
  for (const [paper, paperWidth, paperHeight] of [["A4", 8.27, 11.69], ["Letter", 8.5, 11]]) {
    for (const hash of ["", "#guess"]) {
      await open(hash);
      const { data } = await send("Page.printToPDF", { paperWidth, paperHeight, printBackground: false, preferCSSPageSize: true });
      const pdf = Buffer.from(data, "base64");
      const pages = (pdf.toString("latin1").match(/\/Type\s*\/Page[^s]/g) || []).length;
      let text = "pdftotext is not installed: the text is not checked";
      if (pdftotext) {
        const file = join(tmpdir(), `pointer-demo-print-${process.pid}.pdf`);
        writeFileSync(file, pdf);
        const pageTexts = [];
        for (let page = 1; page <= pages; ++page) {
          pageTexts.push(spawnSync(pdftotext, ["-raw", "-f", String(page), "-l", String(page), file, "-"], { encoding: "utf8" }).stdout.replace(/\s+/g, " "));
        }
        rmSync(file, { force: true });
        // What was printed, block by block, as the page writes it for the printer.
        const blocks = await evaluate(`(() => { dispatchEvent(new Event('beforeprint'));
          const blocks = [...document.querySelectorAll('#worksheet .sheet-step')].map((block) =>
            [block.querySelector('h3').textContent, block.querySelector('pre').textContent.split('\\n')[0].trim(), block.lastElementChild.textContent.trim().slice(-24)]);
          dispatchEvent(new Event('afterprint'));
          return blocks; })()`);
        const squash = (words) => words.replace(/\s+/g, " ");
        const cut = blocks.filter(([heading, , end]) => !pageTexts.some((page) => page.includes(squash(heading)) && page.includes(squash(end))));
        const missing = blocks.filter(([heading, code]) => !pageTexts.some((page) => page.includes(squash(heading)) && page.includes(squash(code).slice(0, 20))));
        const answersPage = pageTexts.findIndex((page) => page.includes("Answers"));
        const blanks = (pageTexts.join(" ").match(/________/g) || []).length;
        text = `${blocks.length} blocks, each with its statement: ${missing.length ? `no, ${missing.map(([heading, code]) => `${heading} (${code})`).join(", ")}` : "yes"}; `
          + `none cut across pages: ${cut.length ? `no, ${cut.map(([heading]) => heading).join(", ")}` : "yes"}`
          + (hash ? `; blanks ${blanks}; answers on a page of their own: ${answersPage > 0 && !pageTexts.slice(answersPage).some((page) => page.includes("Question")) ? "yes" : "no"}` : "");
      }
      say(`printed ${hash ? "worksheet" : "walk"} on ${paper}: ${pages} pages; ${text}`);
    }
  }
  await open("#guess");
  await axe("guess mode, the print button");
  await screen(600, 400);
  await open("#embed-store-2");
  await axe("the embed view");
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
  const atTheEnd = await position();
  await click("#summary a");
  // The link is followed when its hashchange event comes: wait for the page's answer.
  for (let tries = 0; tries < 100 && (await position()) === atTheEnd; ++tries) await sleep(20);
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
      await open(guess ? "#guess" : "");
      const still = await measureStill({ evaluate, click, answer: type, steps: await total(), phone,
                                         width: Math.round(width / (options.zoom || 1)) });
      say(`${name}${guess ? ", guess mode" : ""}: ${still}`);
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

  await classroom();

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
