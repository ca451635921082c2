// Starts a real vexo-webapi serve for one test file: a fresh state in a temp
// folder, the users admin (administrator) and alice, any shares the file asks
// for, a free loopback port.

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const kPasswords = { admin: 'admin-secret-1', alice: 'alice-secret-1' };

const kStartTimeoutMs = 60000;

function Binary() {
  const binary = process.env.VEXO_WEBAPI;
  if (!binary) throw new Error('VEXO_WEBAPI must name the vexo-webapi binary');
  return binary;
}

function AddUser(state, name, admin) {
  const args = ['user', 'add', name, '--password-stdin', '--state', state];
  if (admin) args.push('--admin');
  const result = spawnSync(Binary(), args, { input: `${kPasswords[name]}\n`, encoding: 'utf8' });
  if (result.status !== 0) {
    throw new Error(`user add ${name} failed (${result.status}): ${result.stderr}`);
  }
}

function FreePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function WaitUntilServing(base, child, log) {
  const deadline = Date.now() + kStartTimeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`serve exited (${child.exitCode}): ${log.join('')}`);
    try {
      await fetch(`${base}/auth/session`);
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  throw new Error(`serve did not answer within ${kStartTimeoutMs} ms: ${log.join('')}`);
}

function AddShare(state, { name, allow = [] }) {
  const args = ['share', 'add', name, '--state', state];
  for (const user of allow) args.push('--allow', user);
  const result = spawnSync(Binary(), args, { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`share add ${name} failed (${result.status}): ${result.stderr}`);
}

// `shares` are made before the server starts: [{ name, allow: [users] }].
export async function StartServer({ shares = [] } = {}) {
  const state = mkdtempSync(path.join(os.tmpdir(), 'vexo-web-'));
  AddUser(state, 'admin', true);
  AddUser(state, 'alice', false);
  for (const share of shares) AddShare(state, share);
  const port = await FreePort();
  const base = `http://127.0.0.1:${port}`;
  const log = [];
  const child = spawn(Binary(), ['serve', '--listen', `127.0.0.1:${port}`, '--workers', '4', '--state', state],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.on('data', (chunk) => log.push(String(chunk)));
  child.stderr.on('data', (chunk) => log.push(String(chunk)));
  await WaitUntilServing(base, child, log);
  return {
    base,
    state,
    // Where the files of share `name` live.
    ShareDir(name) {
      return path.join(state, 'shares', name);
    },
    log,
    async Stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      rmSync(state, { recursive: true, force: true });
    },
  };
}
