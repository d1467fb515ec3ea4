// skiff's page bridge: the page-command invoke function and the drag-region
// support. Runs at document start in the main frame, before the page's own
// scripts. The core replaces the key placeholder with this run's invoke key.
(function () {
  'use strict';
  if (window.__SKIFF_INTERNALS__) {
    return;
  }

  var invokeKey = '__SKIFF_INVOKE_KEY__';
  var pending = new Map();
  // Ids begin at a random point: an answer that comes late, after the page
  // that asked has been replaced, must not settle a call of the next page.
  var nextId = 1 + Math.floor(Math.random() * 0x10000000000000);

  function post(message) {
    window.webkit.messageHandlers.skiff.postMessage(JSON.stringify(message));
  }

  // Calls a page command; the promise resolves with the command's result or
  // rejects with the refusal text.
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        post({ cmd: String(cmd), args: args === undefined ? {} : args, key: invokeKey, id: id });
      } catch (e) {
        pending.delete(id);
        reject(String(e && e.message ? e.message : e));
      }
    });
  }

  // The core's answer to one call.
  function settle(id, ok, value) {
    var call = pending.get(id);
    if (!call) {
      return;
    }
    pending.delete(id);
    if (ok) {
      call.resolve(value);
    } else {
      call.reject(value);
    }
  }

  Object.defineProperty(window, '__SKIFF_INTERNALS__', {
    value: Object.freeze({ invoke: invoke, settle: settle }),
    writable: false,
    configurable: false,
    enumerable: false
  });

  // How this bridge reaches the core: the plain bridge, with no isolation
  // layer between the page and the core.
  Object.defineProperty(window, '__SKIFF_PATTERN__', {
    value: Object.freeze({ pattern: 'brownfield' }),
    writable: false,
    configurable: false,
    enumerable: false
  });

  // Drag regions: a left press directly on an element whose
  // data-skiff-drag-region attribute is empty moves the window; a double
  // press toggles maximize. Presses on its children do nothing.
  var dragAttribute = 'data-skiff-drag-region';
  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0) {
      return;
    }
    var target = event.target;
    if (!target || target.nodeType !== 1 || target.getAttribute(dragAttribute) !== '') {
      return;
    }
    event.preventDefault();
    if (event.detail === 2) {
      invoke('plugin:window|internal_toggle_maximize');
    } else {
      invoke('plugin:window|start_dragging');
    }
  }, true);
})();
