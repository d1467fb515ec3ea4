// skiff's page bridge: the page-command invoke function and the drag-region
// support. The web process extension evaluates this in each frame as its
// window object is made, before any script of the page runs, and calls the
// function it yields with `post`, the native function that sends one call
// (with the frame's own address) and returns the promise of its answer.
// Nothing of the page's is used: the key and the channel stay native.
(function (post) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__SKIFF_INTERNALS__')) {
    return;
  }

  // Calls a page command; the promise resolves with the command's result or
  // rejects with the refusal text.
  function invoke(cmd, args) {
    return post(cmd, args);
  }

  Object.defineProperty(window, '__SKIFF_INTERNALS__', {
    value: Object.freeze({ invoke: invoke }),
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
      post('plugin:window|internal_toggle_maximize');
    } else {
      post('plugin:window|start_dragging');
    }
  }, true);
})
