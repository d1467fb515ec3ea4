// Injected at document start into every top-level document of the main
// window: marks the page as running in the desktop program, lays drag strips
// over the top edge, adds keyboard shortcuts and sends links to other hosts
// to the system's default handler.
(function () {
  'use strict';

  // The console's login page starts Google sign-in by navigation; the
  // program opens that navigation in the system browser.
  window.__mirvaNativeGoogleLogin = 2;

  var DRAG_REGION = 'data-skiff-drag-region';
  var STYLE_TEXT =
    "html.mirva-desktop [data-desk-top='side']{padding-top:34px!important;padding-left:12px!important;}" +
    "html.mirva-desktop [data-desk-top='settings']{padding-top:36px!important;}" +
    "html.mirva-desktop [data-desk-expand]{left:84px!important;top:6px!important;}" +
    "html.mirva-desktop [data-desk-overlay]{padding-top:30px!important;}";

  function chrome() {
    var root = document.documentElement;
    root.classList.add('mirva-desktop');
    if (String(navigator.platform).indexOf('Mac') !== -1) {
      root.classList.add('mirva-vibrancy');
    }
    if (!document.getElementById('mirva-desk-css')) {
      var style = document.createElement('style');
      style.id = 'mirva-desk-css';
      style.textContent = STYLE_TEXT;
      (document.head || root).appendChild(style);
    }
  }

  function addStrip(id, inlineStyle) {
    if (document.getElementById(id)) return;
    var strip = document.createElement('div');
    strip.id = id;
    strip.setAttribute(DRAG_REGION, '');
    strip.setAttribute('style', inlineStyle);
    (document.body || document.documentElement).appendChild(strip);
  }

  function mark() {
    chrome();
    addStrip('mirva-desk-drag', 'position:fixed;top:0;left:0;width:296px;height:30px;z-index:2147483646;');
    addStrip('mirva-desk-drag-top', 'position:fixed;top:0;left:296px;right:0;height:24px;z-index:2147483646;');
    var tops = document.querySelectorAll('[data-desk-top]');
    for (var i = 0; i < tops.length; i++) {
      if (!tops[i].hasAttribute(DRAG_REGION)) tops[i].setAttribute(DRAG_REGION, '');
    }
  }

  function start() {
    mark();
    // Only child-list changes are watched, so setting the drag attribute
    // does not start another pass.
    new MutationObserver(function () {
      mark();
    }).observe(document.documentElement, { childList: true, subtree: true });
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }

  // Shortcuts: Ctrl/Cmd with neither Alt nor Shift.
  document.addEventListener('keydown', function (event) {
    if (!(event.metaKey || event.ctrlKey) || event.altKey || event.shiftKey) return;
    switch (event.key) {
      case ',': {
        event.preventDefault();
        var buttons = document.getElementsByTagName('button');
        for (var i = 0; i < buttons.length; i++) {
          if (buttons[i].getAttribute('aria-label') === '설정') {
            buttons[i].click();
            break;
          }
        }
        break;
      }
      case 'f':
      case 'F':
        event.preventDefault();
        window.dispatchEvent(new CustomEvent('zure:search', { detail: null }));
        break;
      case '[':
        event.preventDefault();
        window.history.back();
        break;
      case ']':
        event.preventDefault();
        window.history.forward();
        break;
      default:
        break;
    }
  }, true);

  // Reload: Ctrl/Cmd+R, Shift allowed, Alt not.
  document.addEventListener('keydown', function (event) {
    if (!(event.metaKey || event.ctrlKey) || event.altKey) return;
    if (event.key !== 'r' && event.key !== 'R') return;
    event.preventDefault();
    window.location.reload();
  }, true);

  // Links: other hosts go to the system's default handler; a same-host link
  // that asks for a new tab replaces the page instead.
  document.addEventListener('click', function (event) {
    var target = event.target;
    if (!target || typeof target.closest !== 'function') return;
    var link = target.closest('a[href]');
    if (!link) return;
    var resolved;
    try {
      resolved = new URL(link.getAttribute('href'), window.location.href);
    } catch (err) {
      return;
    }
    if (resolved.host === window.location.host) {
      if (link.getAttribute('target') === '_blank') {
        event.preventDefault();
        window.location.href = resolved.href;
      }
      return;
    }
    event.preventDefault();
    var internals = window.__SKIFF_INTERNALS__;
    if (internals && typeof internals.invoke === 'function') {
      internals.invoke('plugin:opener|open_url', { url: resolved.href });
    }
  }, true);
})();
