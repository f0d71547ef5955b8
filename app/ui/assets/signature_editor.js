// The signature editor's page script: the only script of the page (the policy lets through
// nothing without the page's nonce). It reports the body's HTML after every change and the
// format at the caret after every selection change, over the web channel's "bridge" object, and
// takes the toolbar's commands through window.tolviCmd. The signature's HTML goes into the body
// as markup (innerHTML): a script element inserted that way never runs, and the policy stops
// event handlers and javascript: addresses.
(function () {
  'use strict';
  var initialHtml = @INITIAL@;
  var bridge = null;
  var waiting = [];
  var saved = null;

  function send(o) {
    try {
      if (bridge) bridge.post(o); else waiting.push(o);
    } catch (e) { /* the host is gone */ }
  }
  function html() { send({t: 'html', html: document.body.innerHTML}); }
  function rgb(c) {
    var m = /rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(c || '');
    return m ? (+m[1]) * 65536 + (+m[2]) * 256 + (+m[3]) : 0;
  }
  function inBody(node) { return node && document.body && document.body.contains(node); }
  function state() {
    var sel = document.getSelection();
    var node = sel ? sel.anchorNode : null;
    if (!inBody(node)) return;
    if (node.nodeType === 3) node = node.parentElement;
    if (!node || node.nodeType !== 1) return;
    var cs = getComputedStyle(node);
    var align = cs.textAlign;
    if (align === 'start') align = 'left';
    if (align === 'end') align = 'right';
    send({t: 'state', b: document.queryCommandState('bold'), i: document.queryCommandState('italic'),
          u: document.queryCommandState('underline'), align: align, font: cs.fontFamily,
          px: parseFloat(cs.fontSize) || 0, color: rgb(cs.color)});
  }
  document.addEventListener('selectionchange', function () {
    var sel = document.getSelection();
    if (sel && sel.rangeCount > 0 && inBody(sel.anchorNode)) saved = sel.getRangeAt(0).cloneRange();
    state();
  });
  window.tolviCmd = function (name, value) {
    var body = document.body;
    body.focus();
    if (saved) {
      var sel = document.getSelection();
      sel.removeAllRanges();
      sel.addRange(saved);
    }
    if (name === 'fontSizePt') {
      document.execCommand('styleWithCSS', false, false);
      document.execCommand('fontSize', false, '7');
      var fonts = body.querySelectorAll('font[size="7"]');
      for (var k = 0; k < fonts.length; k++) {
        var f = fonts[k];
        var span = document.createElement('span');
        span.style.fontSize = value + 'pt';
        while (f.firstChild) span.appendChild(f.firstChild);
        f.parentNode.replaceChild(span, f);
        var styled = span.querySelectorAll('[style]');
        for (var s = 0; s < styled.length; s++) styled[s].style.fontSize = '';
      }
    } else if (name === 'insertHTML') {
      document.execCommand('insertHTML', false, value);
    } else {
      document.execCommand('styleWithCSS', false, true);
      document.execCommand(name, false, value);
    }
    html();
    state();
  };
  // The page's HTML as it stands (the host reads it before it saves or switches).
  window.tolviHtml = function () { return document.body.innerHTML; };
  document.addEventListener('DOMContentLoaded', function () {
    document.body.addEventListener('input', html);
    document.body.innerHTML = initialHtml;
    initialHtml = null;
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.bridge;
      var queued = waiting;
      waiting = [];
      for (var q = 0; q < queued.length; q++) send(queued[q]);
      html();
      document.documentElement.setAttribute('data-tolvi-ready', '1');
    });
  });
})();
