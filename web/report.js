// The report page: draws the conserved subnetwork with the graph library and
// fills the table of pairs from the data the page carries. When drawn it sets
// data-drawn on <body> (and data-drawn-ms, the time since the page began), so
// that a program driving a browser can tell the page is ready.
(function () {
  'use strict';
  var started = performance.now();
  var data = JSON.parse(document.getElementById('kestan-data').textContent);
  var pairs = data.pairs; // [NET1 name, NET2 name, degree in NET1, degree in NET2, conserved interactions]
  var nodes = data.graph.nodes, edges = data.graph.edges, xy = data.graph.xy;
  var report = { pairs: pairs.length, cy: null };
  window.kestanReport = report;

  // The drawn node of each pair, or -1.
  var nodeOfPair = new Array(pairs.length).fill(-1);
  nodes.forEach(function (p, k) { nodeOfPair[p] = k; });

  function element(tag, text) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = String(text);
    return e;
  }

  var details = document.getElementById('details');
  function showPair(p) {
    var pr = pairs[p];
    details.textContent = '';
    var dl = element('dl');
    [['NET1 protein', pr[0]], ['NET2 protein', pr[1]], ['degree in NET1', pr[2]], ['degree in NET2', pr[3]],
     ['conserved interactions', pr[4]]].forEach(function (kv) {
      dl.appendChild(element('dt', kv[0]));
      dl.appendChild(element('dd', kv[1]));
    });
    var k = nodeOfPair[p];
    if (k >= 0 && report.cy) {
      var near = report.cy.getElementById('n' + k).neighborhood('node').map(function (n) {
        var q = pairs[n.data('pair')];
        return q[0] + ' / ' + q[1];
      }).sort();
      dl.appendChild(element('dt', 'conserved partners drawn (' + near.length + ')'));
      var dd = element('dd');
      near.forEach(function (s) { dd.appendChild(element('div', s)); });
      dl.appendChild(dd);
    }
    details.appendChild(dl);
  }

  // The table: this many rows at first, the rest found by searching or by
  // asking for all (a table of many thousand rows is slow to build).
  var kShown = 500, limit = kShown;
  var more = document.getElementById('pair-more');
  var tbody = document.querySelector('#pair-table tbody');
  var count = document.getElementById('pair-count');
  var search = document.getElementById('search');
  var order = pairs.map(function (_, i) { return i; });
  var sortCol = 0, sortUp = true;
  function fill() {
    var q = search.value.trim().toLowerCase();
    var shown = 0, matches = 0;
    var frag = document.createDocumentFragment();
    order.forEach(function (i) {
      var pr = pairs[i];
      if (q && pr[0].toLowerCase().indexOf(q) < 0 && pr[1].toLowerCase().indexOf(q) < 0) return;
      ++matches;
      if (shown >= limit) return;
      ++shown;
      var tr = element('tr');
      tr.dataset.pair = i;
      if (nodeOfPair[i] >= 0) tr.className = 'drawn';
      for (var c = 0; c < 5; ++c) {
        var td = element('td', pr[c]);
        if (c >= 2) td.className = 'num';
        tr.appendChild(td);
      }
      frag.appendChild(tr);
    });
    tbody.textContent = '';
    tbody.appendChild(frag);
    count.textContent = (q ? matches + ' of ' + pairs.length + ' pairs match' : pairs.length + ' pairs') +
      (shown < matches ? '; the first ' + shown + ' shown' : '');
    more.hidden = shown >= matches;
    more.textContent = 'show all ' + matches;
    document.body.dataset.pairRows = String(shown);
  }
  search.addEventListener('input', fill);
  more.addEventListener('click', function () {
    limit = Infinity;
    fill();
  });
  document.querySelectorAll('#pair-table th').forEach(function (th) {
    th.addEventListener('click', function () {
      var c = Number(th.dataset.col);
      sortUp = c === sortCol ? !sortUp : true;
      sortCol = c;
      order.sort(function (a, b) {
        var x = pairs[a][c], y = pairs[b][c];
        var d = x < y ? -1 : x > y ? 1 : a - b;
        return sortUp ? d : -d;
      });
      fill();
    });
  });
  tbody.addEventListener('click', function (ev) {
    var tr = ev.target.closest('tr');
    if (!tr) return;
    var p = Number(tr.dataset.pair);
    showPair(p);
    var k = nodeOfPair[p];
    if (k >= 0 && report.cy) {
      var n = report.cy.getElementById('n' + k);
      report.cy.elements().unselect();
      n.select();
      report.cy.animate({ center: { eles: n }, zoom: Math.max(report.cy.zoom(), 1.2) }, { duration: 300 });
      document.getElementById('subnetwork').scrollIntoView();
    }
  });
  fill();
  document.body.dataset.tableMs = String(Math.round(performance.now()));

  function drawn() {
    document.body.dataset.graphNodes = String(report.cy ? report.cy.nodes().length : 0);
    document.body.dataset.graphEdges = String(report.cy ? report.cy.edges().length : 0);
    document.body.dataset.drawnMs = String(Math.round(performance.now()));
    // When the page's own script began: what came before was the browser reading the page.
    document.body.dataset.scriptMs = String(Math.round(started));
    document.body.dataset.drawn = 'yes';
  }

  if (!nodes.length || typeof cytoscape !== 'function') {
    document.getElementById('cy').style.display = 'none';
    drawn();
    return;
  }
  var gdeg = new Array(nodes.length).fill(0);
  edges.forEach(function (e) { ++gdeg[e[0]]; ++gdeg[e[1]]; });
  var maxDeg = Math.max.apply(null, gdeg);
  var elements = [];
  nodes.forEach(function (p, k) {
    elements.push({ group: 'nodes', position: { x: xy[2 * k], y: xy[2 * k + 1] },
      data: { id: 'n' + k, pair: p, deg: gdeg[k], label: pairs[p][0] + '\n' + pairs[p][1] } });
  });
  edges.forEach(function (e, k) {
    elements.push({ group: 'edges', data: { id: 'e' + k, source: 'n' + e[0], target: 'n' + e[1] } });
  });
  var low = '#c6dbef', high = '#08306b';
  var cy = cytoscape({
    container: document.getElementById('cy'),
    elements: elements,
    layout: { name: 'preset', fit: false },
    minZoom: 0.02,
    maxZoom: 8,
    style: [
      { selector: 'node', style: {
        'background-color': maxDeg > 1 ? 'mapData(deg, 1, ' + maxDeg + ', ' + low + ', ' + high + ')' : high,
        'width': 14, 'height': 14, 'label': 'data(label)', 'text-wrap': 'wrap', 'font-size': 11,
        'text-valign': 'bottom', 'text-margin-y': 2, 'color': '#111',
        'text-outline-color': '#fff', 'text-outline-width': 1.5, 'min-zoomed-font-size': 7 } },
      { selector: 'node:selected', style: { 'background-color': '#e6550d', 'border-width': 2, 'border-color': '#7f2704' } },
      { selector: 'edge', style: { 'width': 1.2, 'line-color': '#9a9a9a', 'curve-style': 'haystack' } }
    ]
  });
  report.cy = cy;
  document.body.dataset.graphMs = String(Math.round(performance.now()));
  var legend = document.getElementById('legend');
  legend.appendChild(document.createTextNode('conserved interactions: 1'));
  var sw = element('span');
  sw.className = 'swatch';
  sw.style.background = 'linear-gradient(to right, ' + low + ', ' + high + ')';
  legend.appendChild(sw);
  legend.appendChild(document.createTextNode(String(maxDeg)));
  cy.on('tap', 'node', function (ev) { showPair(ev.target.data('pair')); });
  // The layout comes with the data; a small graph is not blown up past its labels' size.
  // The view from the positions alone: fitting to the drawn elements would
  // measure every label first.
  var box = document.getElementById('cy'), pad = 30;
  var x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
  for (var k = 0; k < nodes.length; ++k) {
    x0 = Math.min(x0, xy[2 * k]); x1 = Math.max(x1, xy[2 * k]);
    y0 = Math.min(y0, xy[2 * k + 1]); y1 = Math.max(y1, xy[2 * k + 1]);
  }
  var zoom = Math.min(1.6, (box.clientWidth - 2 * pad) / (x1 - x0 + 1), (box.clientHeight - 2 * pad) / (y1 - y0 + 1));
  cy.viewport({ zoom: zoom, pan: { x: box.clientWidth / 2 - zoom * (x0 + x1) / 2,
                                   y: box.clientHeight / 2 - zoom * (y0 + y1) / 2 } });
  requestAnimationFrame(function () { requestAnimationFrame(drawn); });
})();
