// Runs the opener's link-click script against a small stand-in for the DOM
// and checks which clicks it hands to open_url.
'use strict';
const fs = require('fs');
const assert = require('assert');

const source = fs.readFileSync(process.argv[2], 'utf8');

function setUp() {
  const listeners = [];
  const calls = [];
  const window = {
    addEventListener(type, listener, options) { listeners.push({ type, listener, options }); },
    __SKIFF_INTERNALS__: { invoke(cmd, args) { calls.push({ cmd, args }); return Promise.resolve(null); } },
  };
  new Function('window', source)(window);
  return { window, listeners, calls };
}

function link(href, target, protocol) {
  return { tagName: 'A', href, target: target || '', protocol };
}

function click(env, path, mods) {
  const event = Object.assign({ button: 0, metaKey: false, altKey: false, ctrlKey: false, shiftKey: false,
    defaultPrevented: false, composedPath() { return path; },
    preventDefault() { this.defaultPrevented = true; } }, mods || {});
  for (const l of env.listeners) if (l.type === 'click') l.listener(event);
  return event;
}

const blank = link('https://other.test/x', '_blank', 'https:');
const same = link('https://console.test/a', '', 'https:');
const span = { tagName: 'SPAN' };
const host = { tagName: 'DIV' };  // a shadow host between the link and the window

const cases = [
  // [name, path, modifiers, expected url or null]
  ['target _blank', [span, blank, host], {}, 'https://other.test/x'],
  ['same-host link without modifiers', [same], {}, null],
  ['Control held', [same], { ctrlKey: true }, 'https://console.test/a'],
  ['Shift held', [same], { shiftKey: true }, 'https://console.test/a'],
  ['Meta held', [blank], { metaKey: true }, null],
  ['Alt held', [blank], { altKey: true }, null],
  ['middle button', [blank], { button: 1 }, null],
  ['already prevented', [blank], { defaultPrevented: true }, null],
  ['no link on the path', [span, host], {}, null],
  ['link without href', [link('', '_blank', ':')], {}, null],
  ['mailto', [link('mailto:a@b.test', '_blank', 'mailto:')], {}, 'mailto:a@b.test'],
  ['tel', [link('tel:123', '', 'tel:')], { ctrlKey: true }, 'tel:123'],
  ['javascript', [link('javascript:void(0)', '_blank', 'javascript:')], {}, null],
  ['file', [link('file:///etc', '_blank', 'file:')], {}, null],
  ['the nearest link wins', [span, same, blank], {}, null],
];

let failures = 0;
for (const [name, path, mods, expected] of cases) {
  const env = setUp();
  assert.strictEqual(env.listeners.filter((l) => l.type === 'click').length, 1, 'one click listener');
  assert.ok(!(env.listeners[0].options === true || (env.listeners[0].options && env.listeners[0].options.capture)),
    'bubbling phase');
  const event = click(env, path, mods);
  const got = env.calls.length ? env.calls[0] : null;
  try {
    if (expected === null) {
      assert.strictEqual(got, null);
      if (!(mods && mods.defaultPrevented)) assert.strictEqual(event.defaultPrevented, false);
    } else {
      assert.deepStrictEqual(got, { cmd: 'plugin:opener|open_url', args: { url: expected } });
      assert.strictEqual(event.defaultPrevented, true);
      assert.strictEqual(env.calls.length, 1);
    }
  } catch (e) {
    failures++;
    console.error(`FAIL ${name}: ${e.message}`);
  }
}

// No internals: the default is still prevented and nothing throws.
{
  const env = setUp();
  delete env.window.__SKIFF_INTERNALS__;
  const event = click(env, [blank], {});
  assert.strictEqual(event.defaultPrevented, true);
}

if (failures) process.exit(1);
console.log(`${cases.length + 1} link-click cases passed`);
