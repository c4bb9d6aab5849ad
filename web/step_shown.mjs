// What the page shows at this moment, read from what is on screen: the lit lines of main.cpp, the
// values and addresses in the picture, the element under cursor's arrow (by where the arrow is
// drawn), the marked cell, the explanation, the caption and the address. An expression to
// evaluate in the page, in any browser; check_page.cmake reads its answer:
//   step N NAME: lit L,M values A,B,C,D,E addresses X,... cursor K arrow K changed E|none problems N hash #H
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
  const step = text('position').replace(/:.*/, '').replace('Step ', '').replace(/ of .*/, '');
  return 'step ' + step + ' ' + location.hash.replace(/^#(guess-)?/, '') + ': lit ' + lit.join(',')
    + ' values ' + cells.map((cell) => cell.querySelector('.value').textContent).join(',')
    + ' addresses ' + [...document.querySelectorAll('#memory .address')].map((cell) => cell.textContent).join(',')
    + ' cursor ' + document.getElementById('cursor').dataset.element + ' arrow ' + under
    + ' changed ' + (changed < 0 ? 'none' : changed)
    + ' problems ' + (text('problems') ? 1 : 0) + ' hash ' + location.hash
    + '\\n  said: ' + text('explanation') + '\\n  caption: ' + text('caption');
})()`;
