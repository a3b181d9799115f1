// Takes a screenshot of every page of the installer's and the uninstaller's
// wizards, at 96 and 144 DPI, each in a fresh Wine prefix of its own, as a
// new user meets them: welcome, folder, finish; the uninstall confirmation
// and its end. Run by tools/wizard-screenshots.sh; the PNG files go into the
// folder given (docs/ for the README).
//
//   node wizard_screenshots.mjs OUTPUT_DIR
// Environment: ZANDREL_INSTALLER, ZANDREL_VERSION, ZANDREL_DIALOG_CONTROL,
// ZANDREL_RUN_COMMAND_LINE, ZANDREL_SCREENSHOT_STATE (a folder of the build
// tree for the prefixes).
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { repoRoot } from './bridge.mjs';
import { WinePrefix } from './wine_prefix.mjs';

const env = process.env;
const output = path.resolve(process.argv[2] ?? path.join(repoRoot, 'docs'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Saves the top-level window titled `title` (NSIS adds a space on some
// pages) on the prefix's display, with its frame as Wine draws it.
async function shoot(title, file) {
  const script = `
    source "${repoRoot}/tools/wine-env.sh"
    geometry="$(xwininfo -root -tree | grep -F '"${title}' |
      sed -nE 's/.*\\) +([0-9]+x[0-9]+\\+-?[0-9]+\\+-?[0-9]+).*/\\1/p' | head -n1)"
    [[ -n "$geometry" ]] || exit 3
    xwd -root -silent | convert xwd:- -crop "$geometry" +repage "${file}"`;
  for (let i = 0; ; i++) {
    try {
      execFileSync('bash', ['-c', script], { stdio: ['ignore', 'inherit', 'inherit'] });
      break;
    } catch (e) {
      if (e.status !== 3 || i === 20) throw e;
      await sleep(300);
    }
  }
  console.log(`screenshot: ${file}`);
}

for (const dpi of [96, 144]) {
  const prefix = new WinePrefix(path.join(env.ZANDREL_SCREENSHOT_STATE, `dpi-${dpi}`));
  try {
    await prefix.run(['reg', 'add', 'HKCU\\Control Panel\\Desktop', '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', String(dpi), '/f']);
    const dialog = (args) => prefix.runSaying([env.ZANDREL_DIALOG_CONTROL, ...args]);
    const waitFor = async (title, text) => {
      for (let i = 0; i < 200; i++) {
        if ((await dialog(['texts', title])).stdout.includes(text)) return sleep(500);
        await sleep(300);
      }
      throw new Error(`"${title}" never showed "${text}"`);
    };
    const page = async (title, text, name, button) => {
      await waitFor(title, text);
      await shoot(title, path.join(output, `installer-${name}-${dpi}dpi.png`));
      if (button) await dialog(['click', title, button]);
    };

    const setup = `Zandrel Notes ${env.ZANDREL_VERSION} Setup`;
    const wizard = prefix.run([env.ZANDREL_INSTALLER]);
    await page(setup, 'Welcome to', '1-welcome', 'Next >');
    await page(setup, 'Choose Install Location', '2-folder', 'Install');
    await page(setup, 'Run Zandrel Notes', '3-finish', 'Run Zandrel Notes');
    await dialog(['click', setup, 'Finish']);
    await wizard;

    const installDir = `${await prefix.windowsVariable('LOCALAPPDATA')}\\Programs\\Zandrel Notes`;
    const remove = `Zandrel Notes ${env.ZANDREL_VERSION} Uninstall`;
    const uninstall = prefix.run([env.ZANDREL_RUN_COMMAND_LINE, `"${installDir}\\uninstall.exe" _?=${installDir}`]);
    await page(remove, 'are kept', '4-uninstall', 'Uninstall');
    await page(remove, 'Completed', '5-uninstalled', 'Close');
    await uninstall;
  } finally {
    prefix.stop();
  }
}
