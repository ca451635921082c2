// Test images drawn with libvips' command-line tool into a test's own folder.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function FixtureDir() {
  return mkdtempSync(path.join(os.tmpdir(), 'vexo-web-images-'));
}

function Vips(...args) {
  execFileSync('vips', args.map(String), { stdio: ['ignore', 'ignore', 'pipe'] });
}

// A plain image of one colour, written as `name` (the suffix picks the format).
export function SolidImage(dir, name, width, height, [r, g, b]) {
  const black = path.join(dir, `${name}.black.v`);
  const file = path.join(dir, name);
  Vips('black', black, width, height, '--bands', 3);
  Vips('linear', black, file, '1 1 1', `${r} ${g} ${b}`, '--uchar');
  return file;
}

// Noise in three bands, which no image format can shrink: a large file.
export function NoiseImage(dir, name, width, height) {
  const bands = [0, 1, 2].map((band) => {
    const noise = path.join(dir, `${name}.noise${band}.v`);
    const bytes = path.join(dir, `${name}.bytes${band}.v`);
    Vips('gaussnoise', noise, width, height, '--mean', 128, '--sigma', 90, '--seed', band + 1);
    Vips('cast', noise, bytes, 'uchar');
    return bytes;
  });
  const file = path.join(dir, name);
  Vips('bandjoin', bands.join(' '), file);
  return file;
}

export function TextFile(dir, name, text) {
  const file = path.join(dir, name);
  writeFileSync(file, text);
  return file;
}
