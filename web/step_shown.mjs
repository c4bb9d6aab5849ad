// What the page shows at this moment, read from what is on screen: the lit lines of main.cpp, the
// values and addresses in the picture, the element under cursor's arrow (by where the arrow is
// drawn), the marked cell, how many report lines are shown and which is marked, the explanation,
// the caption and the address. An expression to evaluate in the page, in any browser;
// check_page.cmake reads its answer:
//   step N NAME: lit L,M values A,B,C,D,E addresses X,... cursor K arrow K changed E|none problems N report R marked M hash #H
//     said: the explanation
//     caption: what a screen reader is told of the picture
export const stepShown = `(() => {
  const text = (id) => document.getElementById(id).textContent;
  const lit = [...document.querySelectorAll('#source > span')].flatMap((line, index) =>
    line.classList.contains('lit') && line.getAttribute('aria-current') ? [index + 1] : []);
  const cells = [...document.querySelectorAll('#memory .cell')];
  const arrow = document.querySelector('#memory .arrow').getBoundingClientRect();
  const middle = arrow.x + arrow.width / 2;
  const under = cells.findIndex((cell) => { const box = cell.getBoundingClientRect(); return box.left <= middle && middle <= box.right; });
  const changed = cells.findIndex((cell) => cell.classList.contains('changed'));
  const report = [...document.querySelectorAll('#report > span')];
  const marked = report.flatMap((line, index) => line.classList.contains('lit') && line.getAttribute('aria-current') ? [index + 1] : []);
  const step = text('position').replace(/:.*/, '').replace('Step ', '').replace(/ of .*/, '');
  return 'step ' + step + ' ' + location.hash.replace(/^#(guess-)?/, '') + ': lit ' + lit.join(',')
    + ' values ' + cells.map((cell) => cell.querySelector('.value').textContent).join(',')
    + ' addresses ' + [...document.querySelectorAll('#memory .address')].map((cell) => cell.textContent).join(',')
    + ' cursor ' + document.getElementById('cursor').dataset.element + ' arrow ' + under
    + ' changed ' + (changed < 0 ? 'none' : changed)
    + ' problems ' + (text('problems') ? 1 : 0) + ' report ' + report.length + ' marked ' + (marked.join(',') || 'none')
    + ' hash ' + location.hash
    + '\\n  said: ' + text('explanation') + '\\n  caption: ' + text('caption');
})()`;

// Where the parts that must stay put are, and whether what must be seen is on screen, judged
// against the visual viewport (what a zoomed or pinched screen shows) and the screen's WIDTH in
// CSS pixels: one line,
//   next T memory T statement in|out latest in|out|none wide yes|no
export const layoutShown = (width) => `(() => {
  const view = window.visualViewport || { width: innerWidth, height: innerHeight, offsetTop: 0, offsetLeft: 0 };
  const box = (selector) => document.querySelector(selector).getBoundingClientRect();
  const seen = (rect) => rect.top >= 0 && rect.bottom <= view.height + 0.5 && rect.left >= 0 && rect.right <= view.width + 0.5;
  const statement = [...document.querySelectorAll('#statement > span.lit')].every((line) => seen(line.getBoundingClientRect()));
  const latest = document.querySelector('#latest > span.lit');
  return 'next ' + box('#next').top.toFixed(1) + ' memory ' + box('#memory').top.toFixed(1)
    + ' statement ' + (statement ? 'in' : 'out') + ' latest ' + (!latest ? 'none' : seen(latest.getBoundingClientRect()) ? 'in' : 'out')
    + ' wide ' + (document.documentElement.scrollWidth > Math.min(view.width, ${width}) ? 'yes' : 'no');
})()`;

// Whether guess mode is asking a question now.
export const askingShown = `(() => { const form = document.getElementById('guess');
  return !form.hidden && !form.classList.contains('idle'); })()`;

// Walks every step of the page already open, answering each question rightly in guess mode
// through `answer(text)`, and says how far the picture and the Next button moved and whether the
// lit statement and, on a phone, the line just written were on screen at every step. The same in
// any browser: `evaluate` and `click` are the browser's.
export async function measureStill({ evaluate, click, answer, steps, width, phone }) {
  const tops = { next: [], memory: [] };
  const unseen = [];
  for (let step = 1; step <= steps; ++step) {
    for (;;) {
      const layout = await evaluate(layoutShown(width));
      const [, next, memory, statement, latest, wide] = /next (\S+) memory (\S+) statement (\S+) latest (\S+) wide (\S+)/.exec(layout);
      tops.next.push(Number(next));
      tops.memory.push(Number(memory));
      if (statement !== "in" || (phone && latest === "out") || wide === "yes") unseen.push(`step ${step}: ${layout}`);
      if (!(await evaluate(askingShown))) break;
      await answer(String(await evaluate("lesson.steps[current].question.answer")));
    }
    if (step < steps) await click("#next");
  }
  const spread = (values) => (Math.max(...values) - Math.min(...values)).toFixed(1);
  return `Next moved ${spread(tops.next)} px, the picture ${spread(tops.memory)} px, `
    + `statement and latest line in view: ${unseen.length ? unseen.slice(0, 3).join(" | ") : "yes"}`;
}
