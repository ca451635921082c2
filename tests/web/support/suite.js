// What every test file starts from: its own server on a fresh state, a
// browser and a folder for the images it draws, made before the file's tests
// and removed after them.

import { rmSync } from 'node:fs';
import { after, before } from 'node:test';
import { LaunchBrowser } from './browser.js';
import { FixtureDir } from './images.js';
import { StartServer } from './server.js';

// Returns the object whose `server`, `browser` and `fixtures` the hooks fill.
// `shares` go to StartServer; `setUp()`, when given, runs once they are
// ready, for what the file needs beyond them.
export function Suite({ shares = [], setUp = async () => {} } = {}) {
  const suite = { server: null, browser: null, fixtures: null };
  before(async () => {
    suite.server = await StartServer({ shares });
    suite.browser = await LaunchBrowser();
    suite.fixtures = FixtureDir();
    await setUp();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.Stop();
    if (suite.fixtures) rmSync(suite.fixtures, { recursive: true, force: true });
  });
  return suite;
}
