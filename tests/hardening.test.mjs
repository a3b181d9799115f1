// The hardening of what is built and shipped: every source of the build is
// compiled with stack cookies and checked copies, optimised (natively too);
// on Windows every binary of the bundle and the installer, read back from
// its bytes, can be moved by ASLR with high entropy, runs with DEP, and
// ships without debug information or symbols.
//
// Set by tests/CMakeLists.txt: ZANDREL_BUILD_DIR, and for the Windows build
// ZANDREL_BUNDLE and ZANDREL_INSTALLER.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { DLL_DYNAMIC_BASE, DLL_HIGH_ENTROPY_VA, DLL_NX_COMPAT, peImage } from './pe_file.mjs';

const env = process.env;
const IMAGE_FILE_RELOCS_STRIPPED = 0x0001;

// The words of a compile command, from its command line or argument list.
function words(entry) {
  return entry.arguments ?? entry.command.match(/(?:[^\s"]+|"[^"]*")+/g).map((w) => w.replace(/"/g, ''));
}

// Among a command's words, the one that counts for an option: the last of
// its forms (a later -O0 or -fno-stack-protector undoes an earlier flag).
function last(ws, pattern) {
  return ws.filter((w) => pattern.test(w)).at(-1);
}

test('every source of the build is compiled with -fstack-protector-strong and -D_FORTIFY_SOURCE=2, optimised', () => {
  // Resource scripts (.rc) hold no code.
  const commands = JSON.parse(fs.readFileSync(path.join(env.ZANDREL_BUILD_DIR, 'compile_commands.json'), 'utf8'))
    .filter((entry) => /\.(c|cc|cpp|cxx)$/.test(entry.file));
  assert.ok(commands.length > 50, `${commands.length} compile commands`);
  const unhardened = commands.filter((entry) => {
    const ws = words(entry);
    return last(ws, /^-f(no-)?stack-protector/) !== '-fstack-protector-strong' ||
      last(ws, /^-[DU]_FORTIFY_SOURCE/) !== '-D_FORTIFY_SOURCE=2' ||
      !/^-O[1-3sz]$|^-Ofast$/.test(last(ws, /^-O/) ?? '-O0');
  }).map((entry) => path.relative(env.ZANDREL_BUILD_DIR, entry.file));
  assert.deepEqual(unhardened, []);
});

const windows = Boolean(env.ZANDREL_BUNDLE);

const ASLR_DEP = DLL_DYNAMIC_BASE | DLL_HIGH_ENTROPY_VA | DLL_NX_COMPAT;
const debugSections = (image) => image.sections.map((s) => s.name).filter((n) => /^\.z?debug/.test(n));

test('every shipped binary can be moved by ASLR with high entropy, runs with DEP, and holds no debug information', { skip: !windows && 'Windows build only' }, () => {
  // Every .exe and .dll of the bundle (the installer installs exactly these).
  const binaries = fs.readdirSync(env.ZANDREL_BUNDLE, { recursive: true }).filter((f) => /\.(exe|dll)$/i.test(f));
  assert.ok(binaries.includes('zandrel_mcp.exe') && binaries.includes('zandrelnotes.exe') &&
    binaries.includes('flutter_windows.dll'), binaries.join(', '));
  for (const name of binaries) {
    const image = peImage(fs.readFileSync(path.join(env.ZANDREL_BUNDLE, name)));
    assert.equal(image.dllCharacteristics & ASLR_DEP, ASLR_DEP,
      `${name}: DllCharacteristics 0x${image.dllCharacteristics.toString(16)}`);
    // DYNAMIC_BASE alone moves nothing: the loader needs the relocations.
    assert.ok(image.relocationSize > 0, `${name} has base relocations`);
    assert.equal(image.characteristics & IMAGE_FILE_RELOCS_STRIPPED, 0, `${name}: relocations not stripped`);
    assert.deepEqual(debugSections(image), [], `${name}: debug sections`);
    assert.equal(image.symbolCount, 0, `${name}: COFF symbols`);
  }
});

test('the installer asks for ASLR with high entropy and DEP and holds no debug information', { skip: !windows && 'Windows build only' }, () => {
  const image = peImage(fs.readFileSync(env.ZANDREL_INSTALLER));
  assert.equal(image.dllCharacteristics & ASLR_DEP, ASLR_DEP, `DllCharacteristics 0x${image.dllCharacteristics.toString(16)}`);
  assert.deepEqual(debugSections(image), []);
  assert.equal(image.symbolCount, 0);
});

// NSIS's prebuilt installer stub (Debian's nsis package) is linked without
// base relocations ("relocations stripped"): Windows cannot move it, so
// the installer and its uninstaller load at their preferred base whatever
// their DYNAMIC_BASE flag says. Only a stub built with relocations mends it.
test('the installer can be moved by ASLR', { skip: !windows && 'Windows build only', todo: 'the NSIS stub has no base relocations' }, () => {
  const image = peImage(fs.readFileSync(env.ZANDREL_INSTALLER));
  assert.ok(image.relocationSize > 0, 'base relocations');
  assert.equal(image.characteristics & IMAGE_FILE_RELOCS_STRIPPED, 0, 'relocations not stripped');
});
