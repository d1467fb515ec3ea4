// Opens links meant for a new window (target "_blank", or Control or Shift
// held) of the web schemes, mail and telephone with the system's default
// handler instead of the webview.
(function () {
  'use strict';
  var OPENED_PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];

  function firstLink(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.tagName === 'A') return node;
    }
    return null;
  }

  window.addEventListener('click', function (event) {
    // 1. Clicks someone already handled, other buttons, Meta and Alt stay the page's.
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    // 2. The nearest link on the event's path, across shadow roots.
    var link = firstLink(event);
    if (!link || !link.href) return;
    // 3. Only links meant for a new window.
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    // 4. Hand the address to the default handler.
    if (OPENED_PROTOCOLS.indexOf(link.protocol) === -1) return;
    event.preventDefault();
    var internals = window.__SKIFF_INTERNALS__;
    if (internals && typeof internals.invoke === 'function') {
      internals.invoke('plugin:opener|open_url', { url: link.href });
    }
  });
})();
