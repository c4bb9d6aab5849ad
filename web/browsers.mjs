// The browsers the page is checked in, each headless, with a profile of its own, driven through its
// own remote protocol: Chromium through the DevTools protocol on a pipe (no server, no port),
// Firefox through WebDriver BiDi on a local port it picks. Each open function returns the tab's
// commands (send, evaluate), what the browser said on standard error, the console errors and the
// requests for anything but the page it has seen so far, and close(). Used by the page's checks
// and by its benchmark.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Starts a browser with a fresh profile. Its close() asks the browser to close through its
// protocol, waits for it to end (killing it if it will not), and only then removes the profile,
// so that clean-up never races the browser and never decides a verdict.
function launch(name, path, argumentsFor, stdio) {
  const profile = mkdtempSync(join(tmpdir(), `pointer-demo-${name.toLowerCase()}-`));
  const browser = spawn(path, argumentsFor(profile), { stdio });
  let said = "";
  browser.stderr.on("data", (chunk) => { said = (said + chunk.toString("utf8")).slice(-4000); });
  browser.on("error", (error) => { said += `\n${error.message}`; });
  const ended = new Promise((done) => browser.on("exit", (code, signal) => done(signal || `exit ${code}`)));
  const close = async (askToClose) => {
    const killer = setTimeout(() => browser.kill("SIGKILL"), 10000);
    askToClose();
    await ended;
    clearTimeout(killer);
    try {
      rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
    } catch (error) {
      console.log(`the browser's profile could not be removed: ${error.message}`);
    }
  };
  return { browser, ended, said: () => said.trim() || "(none)", close };
}

// Whether a request is for something outside the page itself, or the pages a check opens around
// it (`also`: a host page that frames it).
const outsidePage = (url, pageUrl, also = []) =>
  url.split("#")[0] !== pageUrl && !also.includes(url.split("#")[0]) && !url.startsWith("data:") && url !== "about:blank";

// Opens `pageUrl`'s browser tab in Chromium (the page is loaded later, through send).
export async function openChromium(chromiumPath, pageUrl) {
  const { browser, ended, said, close } = launch("Chromium", chromiumPath, (profile) => [
    "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
    "--disable-extensions", "--remote-debugging-pipe", `--user-data-dir=${profile}`, "about:blank",
  ], ["ignore", "ignore", "pipe", "pipe", "pipe"]);
  const waiting = new Map(), listeners = [];
  ended.then((how) => {
    waiting.forEach(({ reject }) => reject(new Error(`Chromium ended (${how}) before it answered`)));
    waiting.clear();
  });

  // JSON messages, each ended by a NUL byte; commands on fd 3, answers and events on fd 4.
  let nextId = 1, received = "";
  browser.stdio[4].on("data", (chunk) => {
    received += chunk.toString("utf8");
    let end;
    while ((end = received.indexOf("\0")) >= 0) {
      const message = JSON.parse(received.slice(0, end));
      received = received.slice(end + 1);
      if (message.id && waiting.has(message.id)) {
        const { done, reject } = waiting.get(message.id);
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
  const command = (method, params = {}, sessionId = undefined) => {
    const id = nextId++;
    browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    return new Promise((done, reject) => waiting.set(id, { done, reject }));
  };
  const closeChromium = () => close(() => command("Browser.close").catch(() => {}));

  try {
    const { targetInfos } = await command("Target.getTargets");
    const tab = targetInfos.find((target) => target.type === "page");
    const { sessionId } = await command("Target.attachToTarget", { targetId: tab.targetId, flatten: true });
    const errors = [], outside = [], also = [];
    // The page's own session, and those of frames the check has watched (watchFrames).
    const watched = new Set([sessionId]);
    const frames = [];
    listeners.push((message) => {
      if (message.method === "Target.attachedToTarget" && message.params.targetInfo.type === "iframe") {
        const frame = message.params.sessionId;
        watched.add(frame);
        Promise.all(["Runtime", "Log", "Network"].map((domain) => command(`${domain}.enable`, {}, frame)))
          .then(() => frames.push(frame)).catch(() => {});
      }
      if (!watched.has(message.sessionId)) return;
      const { method, params } = message;
      if (method === "Network.requestWillBeSent" && outsidePage(params.request.url, pageUrl, also)) outside.push(params.request.url);
      if (method === "Runtime.exceptionThrown") errors.push(params.exceptionDetails.text);
      if (method === "Runtime.consoleAPICalled" && ["error", "assert"].includes(params.type)) {
        errors.push(params.args.map((arg) => arg.value).join(" "));
      }
      if (method === "Log.entryAdded" && params.entry.level === "error") errors.push(params.entry.text);
    });
    const send = (method, params) => command(method, params, sessionId);
    await Promise.all(["Runtime", "Log", "Page", "Network"].map((domain) => send(`${domain}.enable`)));
    const evaluate = async (expression) => {
      const { result, exceptionDetails } = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
      if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
      return result.value;
    };
    // Frames in other processes (a sandboxed frame is one) become targets of their own: attached
    // and watched like the page, each to evaluate in with inFrame(index, expression).
    const watchFrames = () => send("Target.setAutoAttach", { autoAttach: true, waitForDebuggerOnStart: false, flatten: true });
    const inFrame = async (index, expression) => {
      const { result, exceptionDetails } = await command("Runtime.evaluate", { expression, returnByValue: true }, frames[index]);
      if (exceptionDetails) throw new Error(`in the frame: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
      return result.value;
    };
    return { name: "Chromium", send, evaluate, said, errors, outside, also, frames, watchFrames, inFrame, close: closeChromium };
  } catch (error) {
    await closeChromium();
    throw new Error(`${error.message}\nWhat Chromium said:\n${said()}`);
  }
}

// Opens a tab in Firefox. Needs node's WebSocket (node 20: --experimental-websocket).
export async function openFirefox(firefoxPath, pageUrl) {
  const { browser, ended, said, close } = launch("Firefox", firefoxPath, (profile) => [
    "--headless", "--no-remote", "--profile", profile, "--remote-debugging-port=0", "--window-size=1280,800", "about:blank",
  ], ["ignore", "ignore", "pipe"]);
  let socket;
  const closeFirefox = () => close(() => {
    if (socket?.readyState === 1) command("browser.close").catch(() => {}); else browser.kill("SIGTERM");
  }).then(() => socket?.close());
  const waiting = new Map(), errors = [], outside = [];
  let nextId = 1;
  const command = (method, params = {}) => {
    const id = nextId++;
    socket.send(JSON.stringify({ id, method, params }));
    return new Promise((done, reject) => waiting.set(id, { done, reject }));
  };

  try {
    // Firefox says on standard error where its WebDriver BiDi server listens.
    const address = await new Promise((done, reject) => {
      browser.stderr.on("data", () => {
        const found = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(said());
        if (found) done(found[1]);
      });
      ended.then((how) => reject(new Error(`Firefox ended (${how}) before it listened`)));
      setTimeout(() => reject(new Error("Firefox did not start its remote protocol within 60 s")), 60000).unref();
    });
    socket = new WebSocket(`${address}/session`);
    await new Promise((done, reject) => { socket.onopen = done; socket.onerror = () => reject(new Error("no connection to Firefox")); });
    socket.onmessage = ({ data }) => {
      const message = JSON.parse(data);
      if (message.id && waiting.has(message.id)) {
        const { done, reject } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.type === "error") reject(new Error(`${message.error}: ${message.message}`)); else done(message.result);
      } else if (message.method === "log.entryAdded" && message.params.level === "error") {
        errors.push(message.params.text);
      } else if (message.method === "network.beforeRequestSent" && outsidePage(message.params.request.url, pageUrl)) {
        outside.push(message.params.request.url);
      }
    };
    await command("session.new", { capabilities: {} });
    await command("session.subscribe", { events: ["log.entryAdded", "network.beforeRequestSent"] });
    const { contexts } = await command("browsingContext.getTree", {});
    const context = contexts[0].context;
    // The answer comes back as JSON text: BiDi describes arrays and numbers as typed remote values.
    const evaluate = async (expression) => {
      const answer = await command("script.evaluate", { expression: `JSON.stringify(${expression})`, target: { context }, awaitPromise: false });
      if (answer.type === "exception") throw new Error(`in the page: ${answer.exceptionDetails.text}`);
      return answer.result.value === undefined ? undefined : JSON.parse(answer.result.value);
    };
    return { name: "Firefox", context, send: command, evaluate, said, errors, outside, close: closeFirefox };
  } catch (error) {
    await closeFirefox();
    throw new Error(`${error.message}\nWhat Firefox said:\n${said()}`);
  }
}

// Runs a check's session in a tab and ends its transcript the same way in every browser: why the
// session failed, if it did, then the console errors and the outside requests seen; then closes.
export async function runSession(tab, session) {
  try {
    await session();
  } catch (error) {
    console.log(`page check failed: ${error.stack || error}`);
    console.log(`What ${tab.name} said:\n${tab.said()}`);
    process.exitCode = 1;
  } finally {
    console.log(`console errors: ${tab.errors.length}`);
    tab.errors.forEach((error) => console.log(`console error: ${error}`));
    console.log(`requests outside the page: ${tab.outside.length}`);
    tab.outside.forEach((url) => console.log(`request: ${url}`));
    await tab.close();
  }
}
