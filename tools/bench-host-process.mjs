// A private copy of the host for the benchmarks: its own folder with config.json, its own data
// folder (filled with `files`, name → bytes, before it starts), no window. Resolves once it
// listens, with the time that took.
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;

/** Starts `binary`: { child, dir, dataDir, port, key, startMs, t0 (its hrtime) }. */
export function startBenchHost(binary, files = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tw-bench-'));
  const dataDir = join(dir, 'data', 'Tillwright');
  mkdirSync(dataDir, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dataDir, name), bytes);
  const port = 41000 + Math.floor(Math.random() * 8000);
  copyFileSync(binary, join(dir, 'tillwright'));
  writeFileSync(join(dir, 'config.json'), JSON.stringify({ port }));
  const t0 = process.hrtime.bigint();
  const child = spawn(join(dir, 'tillwright'), [], {
    env: { ...process.env, TW_DATA_DIR: join(dir, 'data'), TW_NO_WINDOW: '1', DISPLAY: '', WAYLAND_DISPLAY: '' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    child.stdout.once('data', (chunk) => {
      const m = /127\.0\.0\.1:(\d+)\/#k=([0-9a-f]+)/.exec(String(chunk));
      if (!m) reject(new Error(`unexpected output: ${chunk}`));
      else resolve({ child, dir, dataDir, port: Number(m[1]), key: m[2], startMs: ms(t0), t0 });
    });
    child.once('exit', (code) => reject(new Error(`host exited with ${code}`)));
  });
}

/** Stops a host startBenchHost started and removes its folders. */
export function stopBenchHost(h) {
  h.child.kill();
  rmSync(h.dir, { recursive: true, force: true });
}
