// Headless Chromium driven through the DevTools protocol on a pipe (--remote-debugging-pipe): no
// server, no port, no network. Used by the page's test and by its benchmark.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Starts Chromium with a profile of its own and attaches to its first tab. Returns the tab's
// commands (send, evaluate), a way to hear its events (listen), what Chromium said on standard
// error, and close(), which ends the browser and only then removes its profile.
export async function openChromium(chromiumPath) {
  const profile = mkdtempSync(join(tmpdir(), "pointer-demo-page-"));
  const browser = spawn(chromiumPath, [
    "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
    "--disable-extensions", "--remote-debugging-pipe", `--user-data-dir=${profile}`, "about:blank",
  ], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  let said = "";
  browser.stderr.on("data", (chunk) => { said = (said + chunk.toString("utf8")).slice(-4000); });
  browser.on("error", (error) => { said += `\n${error.message}`; });
  const waiting = new Map(), listeners = [];
  const ended = new Promise((done) => browser.on("exit", (code, signal) => done(signal || `exit ${code}`)));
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

  const close = async () => {
    const killer = setTimeout(() => browser.kill("SIGKILL"), 5000);
    command("Browser.close").catch(() => {});
    await ended;
    clearTimeout(killer);
    try {
      rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
    } catch (error) {
      console.log(`the browser's profile could not be removed: ${error.message}`);
    }
  };
  try {
    const { targetInfos } = await command("Target.getTargets");
    const tab = targetInfos.find((target) => target.type === "page");
    const { sessionId } = await command("Target.attachToTarget", { targetId: tab.targetId, flatten: true });
    const send = (method, params) => command(method, params, sessionId);
    const evaluate = async (expression) => {
      const { result, exceptionDetails } = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
      if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
      return result.value;
    };
    const listen = (listener) => listeners.push((message) => { if (message.sessionId === sessionId) listener(message); });
    return { send, evaluate, listen, said: () => said.trim() || "(none)", close };
  } catch (error) {
    await close();
    throw new Error(`${error.message}\nWhat Chromium said:\n${said.trim() || "(none)"}`);
  }
}
