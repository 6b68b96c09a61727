// The report page: draws the conserved subnetwork with the graph library, the
// neighbourhood of a chosen pair in both networks, and fills the table of
// pairs from the data the page carries. When drawn it sets data-drawn on
// <body> (and data-drawn-ms, the time since the page began), so that a program
// driving a browser can tell the page is ready.
(function () {
  'use strict';
  var started = performance.now();
  var data = JSON.parse(document.getElementById('kestan-data').textContent);
  // [NET1 name, NET2 name, degree in NET1, degree in NET2, conserved interactions,
  //  bitscore or null, shared GO terms or null, NET1 index, NET2 index]
  var pairs = data.pairs;
  var nodes = data.graph.nodes, edges = data.graph.edges, xy = data.graph.xy;
  var cols = [0, 1, 2, 3, 4].concat(data.hasBits ? [5] : [], data.hasGo ? [6] : []);
  var report = { pairs: pairs.length, cy: null, near: null };
  window.kestanReport = report;

  // The drawn node of each pair, or -1; the pair of each protein, or -1.
  var nodeOfPair = new Array(pairs.length).fill(-1);
  nodes.forEach(function (p, k) { nodeOfPair[p] = k; });
  var pairOf = [new Int32Array(data.names1.length).fill(-1), new Int32Array(data.names2.length).fill(-1)];
  pairs.forEach(function (pr, i) { pairOf[0][pr[7]] = i; pairOf[1][pr[8]] = i; });

  // Each network's neighbours as offsets into one array, built on first use.
  var adjacency = [null, null];
  function neighbours(g, v) {
    if (!adjacency[g]) {
      var flat = g ? data.adj2 : data.adj1, n = (g ? data.names2 : data.names1).length;
      var start = new Int32Array(n + 1), at, k;
      for (k = 0; k < flat.length; ++k) ++start[flat[k] + 1];
      for (k = 0; k < n; ++k) start[k + 1] += start[k];
      var next = new Int32Array(flat.length);
      at = start.slice(0, n);
      for (k = 0; k < flat.length; k += 2) {
        next[at[flat[k]]++] = flat[k + 1];
        next[at[flat[k + 1]]++] = flat[k];
      }
      adjacency[g] = { start: start, next: next };
    }
    var a = adjacency[g];
    return a.next.subarray(a.start[v], a.start[v + 1]);
  }

  function element(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function goName(t) { return 'GO:' + String(t).padStart(7, '0'); }
  function say(id, text) { document.getElementById(id).textContent = text; }

  var details = document.getElementById('details');
  function showPair(p) {
    var pr = pairs[p];
    details.textContent = '';
    var dl = element('dl');
    function row(k, v) { dl.appendChild(element('dt', k)); var dd = element('dd', v); dl.appendChild(dd); return dd; }
    row('NET1 protein', pr[0]);
    row('NET2 protein', pr[1]);
    row('degree in NET1', pr[2]);
    row('degree in NET2', pr[3]);
    row('conserved interactions', pr[4]);
    if (data.hasBits) row('bitscore', pr[5] === null ? 'no BLAST hit' : pr[5]);
    if (data.hasGo) {
      var terms = data.go[p];
      var dd = row('shared GO terms (' + (pr[6] === null ? 'none: a protein without GO annotation' : pr[6]) + ')');
      terms.forEach(function (t) { dd.appendChild(element('div', goName(t))); });
    }
    var k = nodeOfPair[p];
    if (k >= 0 && report.cy) {
      var near = report.cy.getElementById('n' + k).neighborhood('node').map(function (n) {
        var q = pairs[n.data('pair')];
        return q[0] + ' / ' + q[1];
      }).sort();
      var d2 = row('conserved partners drawn (' + near.length + ')');
      near.forEach(function (s) { d2.appendChild(element('div', s)); });
    } else {
      row('in the drawing', pr[4] === 0 ? 'not drawn: the pair has no conserved interaction'
        : data.cut ? 'not drawn: outside the part of the component that is drawn, or in a smaller component'
          : 'not drawn: its conserved interactions lie outside the largest component');
    }
    details.appendChild(dl);
    document.body.dataset.shownPair = String(p);
    neighbourhood(p);
  }

  // The pair's interactions in both networks, around it: conserved ones to
  // the pairs they lead to, the others to the pair (or lone protein) of the
  // one network they are in.
  var kNearMax = 120;
  function neighbourhood(p) {
    if (typeof cytoscape !== 'function') return;
    var pr = pairs[p], u1 = pr[7], u2 = pr[8];
    var n1 = neighbours(0, u1), n2 = neighbours(1, u2);
    var in1 = new Set(n1), in2 = new Set(n2);
    var items = [], counts = { conserved: 0, net1: 0, net2: 0 };
    n1.forEach(function (w) {
      var q = pairOf[0][w];
      if (q >= 0 && in2.has(pairs[q][8])) items.push({ kind: 'conserved', pair: q });
      else items.push({ kind: 'net1', pair: q, w: w });
    });
    n2.forEach(function (w) {
      var q = pairOf[1][w];
      if (q >= 0 && in1.has(pairs[q][7])) return;
      items.push({ kind: 'net2', pair: q, w: w });
    });
    items.forEach(function (it) { ++counts[it.kind]; });
    var order = { conserved: 0, net1: 1, net2: 2 };
    items.sort(function (a, b) { return order[a.kind] - order[b.kind]; });
    var shown = items.slice(0, kNearMax);
    var els = [{ group: 'nodes', data: { id: 'c', label: pr[0] + '\n' + pr[1], level: 2, pair: p }, classes: 'centre' }];
    shown.forEach(function (it, k) {
      var label = it.pair >= 0 ? pairs[it.pair][0] + '\n' + pairs[it.pair][1]
        : it.kind === 'net1' ? data.names1[it.w] + '\n\u2013' : '\u2013\n' + data.names2[it.w];
      els.push({ group: 'nodes', data: { id: 'm' + k, label: label, level: it.kind === 'conserved' ? 1 : 0,
        pair: it.pair }, classes: it.pair >= 0 ? 'paired' : 'lone' });
      els.push({ group: 'edges', data: { id: 'x' + k, source: 'c', target: 'm' + k }, classes: it.kind });
    });
    var box = document.getElementById('near');
    if (report.near) report.near.destroy();
    report.near = cytoscape({
      container: box, elements: els, minZoom: 0.1, maxZoom: 4,
      layout: { name: 'concentric', concentric: function (n) { return n.data('level'); },
        levelWidth: function () { return 1; }, minNodeSpacing: 36, animate: false, padding: 12 },
      style: [
        { selector: 'node', style: { 'width': 12, 'height': 12, 'background-color': '#9ecae1', 'label': 'data(label)',
          'text-wrap': 'wrap', 'font-size': 9, 'text-valign': 'bottom', 'text-margin-y': 2,
          'text-outline-color': '#fff', 'text-outline-width': 1.2, 'min-zoomed-font-size': 6 } },
        { selector: 'node.centre', style: { 'background-color': '#e6550d', 'width': 16, 'height': 16, 'font-weight': 'bold' } },
        { selector: 'node.lone', style: { 'background-color': '#fff', 'border-width': 1.5, 'border-color': '#777' } },
        { selector: 'edge', style: { 'width': 1.5, 'curve-style': 'haystack' } },
        { selector: 'edge.conserved', style: { 'line-color': '#222', 'width': 2.5 } },
        { selector: 'edge.net1', style: { 'line-color': '#2171b5', 'line-style': 'dashed', 'curve-style': 'straight' } },
        { selector: 'edge.net2', style: { 'line-color': '#d95f0e', 'line-style': 'dotted', 'width': 2, 'curve-style': 'straight' } }
      ]
    });
    // A few neighbours are not blown up to giant labels.
    if (report.near.zoom() > 1.3) {
      report.near.zoom(1.3);
      report.near.center();
    }
    report.near.on('tap', 'node', function (ev) {
      var q = ev.target.data('pair');
      if (q >= 0 && q !== p) choose(q, false);
    });
    var total = items.length;
    say('near-note', pr[0] + ' / ' + pr[1] + ': ' + counts.conserved + ' conserved, ' + counts.net1 +
      ' only in NET1, ' + counts.net2 + ' only in NET2' +
      (total > shown.length ? '; the first ' + shown.length + ' of ' + total + ' shown, conserved first' : '') +
      '. Click a neighbour to go to its pair.');
    document.body.dataset.near = JSON.stringify(counts);
  }

  // Pairs whose names hold the search text (lower case), as pair indices.
  var search = document.getElementById('search');
  function query() { return search.value.trim().toLowerCase(); }
  function matches(pr, q) { return pr[0].toLowerCase().indexOf(q) >= 0 || pr[1].toLowerCase().indexOf(q) >= 0; }

  // The table: this many rows at first, the rest found by searching or by
  // asking for all (a table of many thousand rows is slow to build).
  var kShown = 500, limit = kShown;
  var more = document.getElementById('pair-more');
  var tbody = document.querySelector('#pair-table tbody');
  var count = document.getElementById('pair-count');
  var order = pairs.map(function (_, i) { return i; });
  var sortCol = 0, sortUp = true;
  function cell(pr, c) { return pr[c] === null ? '' : pr[c]; }
  function fill() {
    var q = query();
    var shown = 0, found = 0;
    var frag = document.createDocumentFragment();
    order.forEach(function (i) {
      var pr = pairs[i];
      if (q && !matches(pr, q)) return;
      ++found;
      if (shown >= limit) return;
      ++shown;
      var tr = element('tr');
      tr.dataset.pair = i;
      if (nodeOfPair[i] >= 0) tr.className = 'drawn';
      cols.forEach(function (c) { tr.appendChild(element('td', cell(pr, c), c >= 2 ? 'num' : undefined)); });
      frag.appendChild(tr);
    });
    tbody.textContent = '';
    tbody.appendChild(frag);
    count.textContent = (q ? found + ' of ' + pairs.length + ' pairs match' : pairs.length + ' pairs') +
      (shown < found ? '; the first ' + shown + ' shown' : '');
    more.hidden = shown >= found;
    more.textContent = 'show all ' + found;
    document.body.dataset.pairRows = String(shown);
  }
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
        if (x === null) x = -1;
        if (y === null) y = -1;
        var d = x < y ? -1 : x > y ? 1 : a - b;
        return sortUp ? d : -d;
      });
      fill();
    });
  });
  tbody.addEventListener('click', function (ev) {
    var tr = ev.target.closest('tr');
    if (tr) choose(Number(tr.dataset.pair), true);
  });

  // A pair chosen in the table or the neighbourhood: its details, and the graph centred on it when drawn.
  function choose(p, scroll) {
    showPair(p);
    var k = nodeOfPair[p];
    if (k >= 0 && report.cy) {
      var n = report.cy.getElementById('n' + k);
      report.cy.elements().unselect();
      n.select();
      report.cy.animate({ center: { eles: n }, zoom: Math.max(report.cy.zoom(), 1.2) }, { duration: 300 });
    }
    if (scroll) document.getElementById('subnetwork').scrollIntoView();
  }

  function save(name, blob) {
    var a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 2000);
    document.body.dataset.saved = name;
  }
  document.getElementById('get-tsv').addEventListener('click', function () {
    var head = ['NET1 protein', 'NET2 protein', 'degree in NET1', 'degree in NET2', 'conserved interactions']
      .concat(data.hasBits ? ['bitscore'] : [], data.hasGo ? ['shared GO terms', 'shared GO ids'] : [], ['drawn']);
    // Tabs and line ends in names would break the columns.
    function clean(v) { return String(v === null ? '' : v).replace(/[\t\r\n]/g, ' '); }
    var lines = [head.join('\t')];
    pairs.forEach(function (pr, i) {
      var row = [0, 1, 2, 3, 4].map(function (c) { return clean(pr[c]); });
      if (data.hasBits) row.push(clean(pr[5]));
      if (data.hasGo) row.push(clean(pr[6]), data.go[i].map(goName).join(';'));
      row.push(nodeOfPair[i] >= 0 ? 'yes' : 'no');
      lines.push(row.join('\t'));
    });
    save(data.base + '-pairs.tsv', new Blob([lines.join('\n') + '\n'], { type: 'text/tab-separated-values' }));
  });

  function drawn() {
    document.body.dataset.graphNodes = String(report.cy ? report.cy.nodes().length : 0);
    document.body.dataset.graphEdges = String(report.cy ? report.cy.edges().length : 0);
    document.body.dataset.drawnMs = String(Math.round(performance.now()));
    // When the page's own script began: what came before was the browser reading the page.
    document.body.dataset.scriptMs = String(Math.round(started));
    document.body.dataset.drawn = 'yes';
  }

  var searchTimer = 0;
  search.addEventListener('input', function () {
    fill();
    clearTimeout(searchTimer);
    if (report.cy) searchTimer = setTimeout(markMatches, pairs.length > 5000 ? 200 : 0);
  });
  fill();
  document.body.dataset.tableMs = String(Math.round(performance.now()));

  if (!nodes.length || typeof cytoscape !== 'function') {
    document.getElementById('cy').style.display = 'none';
    ['fit', 'reset', 'full', 'get-png', 'get-cyjs'].forEach(function (id) { document.getElementById(id).disabled = true; });
    drawn();
    return;
  }
  var gdeg = new Array(nodes.length).fill(0);
  edges.forEach(function (e) { ++gdeg[e[0]]; ++gdeg[e[1]]; });

  // Colour classes by quantiles of the drawn degree: a few hubs would leave a
  // linear scale pale everywhere else. Each class is a range of degrees.
  var palette = ['#c6dbef', '#6baed6', '#3182bd', '#08519c', '#08306b'];
  var sorted = gdeg.slice().sort(function (a, b) { return a - b; });
  var uppers = [];
  for (var c = 1; c <= palette.length; ++c) {
    var u = sorted[Math.min(sorted.length - 1, Math.ceil(c * sorted.length / palette.length) - 1)];
    if (!uppers.length || u > uppers[uppers.length - 1]) uppers.push(u);
  }
  function classOf(d) { var k = 0; while (uppers[k] < d) ++k; return k; }
  // Spread the classes over the palette when there are fewer of them.
  function colourOf(k) { return palette[uppers.length === 1 ? palette.length - 1 : Math.round(k * (palette.length - 1) / (uppers.length - 1))]; }

  var elements = [];
  nodes.forEach(function (p, k) {
    elements.push({ group: 'nodes', position: { x: xy[2 * k], y: xy[2 * k + 1] },
      data: { id: 'n' + k, pair: p, deg: gdeg[k], cls: classOf(gdeg[k]), label: pairs[p][0] + '\n' + pairs[p][1] } });
  });
  edges.forEach(function (e, k) {
    elements.push({ group: 'edges', data: { id: 'e' + k, source: 'n' + e[0], target: 'n' + e[1] } });
  });
  var kLabelPx = 12;
  var style = [
    { selector: 'node', style: { 'width': 14, 'height': 14, 'label': '', 'text-wrap': 'wrap', 'font-size': 11,
      'text-valign': 'bottom', 'text-margin-y': 2, 'color': '#111', 'text-outline-color': '#fff',
      'text-outline-width': 1.5 } }
  ];
  uppers.forEach(function (_, k) { style.push({ selector: 'node[cls = ' + k + ']', style: { 'background-color': colourOf(k) } }); });
  style.push(
    { selector: 'node.lab', style: { 'label': 'data(label)' } },
    { selector: 'node.match', style: { 'border-width': 4, 'border-color': '#f1c40f', 'width': 18, 'height': 18, 'z-index': 5 } },
    { selector: 'node:selected', style: { 'background-color': '#e6550d', 'border-width': 2, 'border-color': '#7f2704', 'z-index': 9 } },
    { selector: 'edge', style: { 'width': 1.2, 'line-color': '#9a9a9a', 'curve-style': 'haystack' } }
  );
  var cy = cytoscape({
    container: document.getElementById('cy'),
    elements: elements,
    layout: { name: 'preset', fit: false },
    minZoom: 0.02,
    maxZoom: 8,
    style: style
  });
  report.cy = cy;
  document.body.dataset.graphMs = String(Math.round(performance.now()));

  var legend = document.getElementById('legend');
  legend.appendChild(element('div', 'conserved interactions in the drawing', 'title'));
  var lo = sorted[0];
  uppers.forEach(function (hi, k) {
    var line = element('div');
    var sw = element('span', undefined, 'swatch');
    sw.style.background = colourOf(k);
    line.appendChild(sw);
    var n = gdeg.filter(function (d) { return classOf(d) === k; }).length;
    line.appendChild(document.createTextNode((lo === hi ? String(hi) : lo + '\u2013' + hi) + '  (' + n + ' pairs)'));
    legend.appendChild(line);
    lo = hi + 1;
  });
  [['sel', 'the chosen pair'], ['match', 'matches the search'], ['edge', 'a conserved interaction']].forEach(function (m) {
    var line = element('div');
    line.appendChild(element('span', undefined, 'mark ' + m[0]));
    line.appendChild(document.createTextNode(m[1]));
    legend.appendChild(line);
  });
  legend.appendChild(element('div', 'labels show where they fit; zoom in for more', 'hint'));

  cy.on('tap', 'node', function (ev) { showPair(ev.target.data('pair')); });

  // Labels where they fit: at the current zoom, a label keeps its size on the
  // screen, so fewer fit when zoomed out. The chosen pair and search matches
  // come first, then the pairs of most conserved interactions.
  var labelled = cy.collection();
  // Each label's width on the screen, measured once in the graph's font, with
  // the room the library's own label box takes beyond the glyphs.
  var labelPx = new Float32Array(nodes.length), measure = document.createElement('canvas').getContext('2d');
  measure.font = kLabelPx + 'px ' + cy.nodes()[0].style('font-family');
  function widthOf(k) {
    if (!labelPx[k]) {
      var pr = pairs[nodes[k]];
      labelPx[k] = 1.3 * Math.max(measure.measureText(pr[0]).width, measure.measureText(pr[1]).width) + 8;
    }
    return labelPx[k];
  }
  function placeLabels() {
    var z = cy.zoom(), fs = kLabelPx / z, ext = cy.extent();
    var height = fs * 2.6, gap = 7 / z;
    var cand = [];
    cy.nodes().forEach(function (n) {
      var p = n.position();
      if (p.x < ext.x1 - 100 / z || p.x > ext.x2 + 100 / z || p.y < ext.y1 - 100 / z || p.y > ext.y2 + 100 / z) return;
      var prio = n.selected() ? 2 : n.hasClass('match') ? 1 : 0;
      cand.push({ n: n, x: p.x, y: p.y, prio: prio, deg: n.data('deg'), w: widthOf(Number(n.id().slice(1))) / z });
    });
    cand.sort(function (a, b) { return b.prio - a.prio || b.deg - a.deg; });
    var cellW = 120 / z, cellH = height + gap, grid = new Map(), chosen = [];
    function key(i, j) { return i * 65536 + j; }
    // A label's box: centred under its node; nodes are 14 wide.
    for (var k = 0; k < cand.length && chosen.length < 400; ++k) {
      var c = cand[k], w = Math.max(c.w, 14) / 2;
      var bx0 = c.x - w, bx1 = c.x + w, by0 = c.y - 7, by1 = c.y + 7 + gap + height;
      var i0 = Math.floor(bx0 / cellW), i1 = Math.floor(bx1 / cellW), j0 = Math.floor(by0 / cellH), j1 = Math.floor(by1 / cellH);
      var free = true;
      for (var i = i0 - 1; free && i <= i1 + 1; ++i)
        for (var j = j0 - 1; free && j <= j1 + 1; ++j) {
          var list = grid.get(key(i, j));
          if (list) for (var q = 0; q < list.length; ++q) {
            var b = list[q];
            if (bx0 < b[2] && b[0] < bx1 && by0 < b[3] && b[1] < by1) { free = false; break; }
          }
        }
      if (!free) continue;
      var box = [bx0, by0, bx1, by1];
      for (i = i0; i <= i1; ++i)
        for (j = j0; j <= j1; ++j) {
          var kk = key(i, j);
          if (!grid.has(kk)) grid.set(kk, []);
          grid.get(kk).push(box);
        }
      chosen.push(c.n);
    }
    var next = cy.collection(chosen);
    cy.batch(function () {
      cy.style().selector('node.lab').style({ 'font-size': fs, 'text-margin-y': gap, 'text-outline-width': 1.5 / z }).update();
      labelled.difference(next).removeClass('lab');
      next.difference(labelled).addClass('lab');
    });
    labelled = next;
    document.body.dataset.labels = String(chosen.length);
  }
  var labelTimer = 0;
  cy.on('viewport', function () {
    clearTimeout(labelTimer);
    labelTimer = setTimeout(placeLabels, 120);
  });
  cy.on('select unselect', 'node', function () {
    clearTimeout(labelTimer);
    labelTimer = setTimeout(placeLabels, 50);
  });

  // The search marks its matches in the graph and brings them into view.
  function markMatches() {
    var q = query(), hit = [];
    if (q) nodes.forEach(function (p, k) { if (matches(pairs[p], q)) hit.push(cy.getElementById('n' + k)); });
    var found = cy.collection(hit);
    cy.batch(function () {
      cy.nodes('.match').removeClass('match');
      found.addClass('match');
    });
    var all = q ? pairs.filter(function (pr) { return matches(pr, q); }).length : 0;
    say('search-note', !q ? '' : found.length ? found.length + ' drawn ' + (found.length === 1 ? 'pair matches' : 'pairs match') +
      ' (marked)' + (all > found.length ? '; ' + (all - found.length) + ' more in the table, not drawn' : '')
      : all ? 'no drawn pair matches; ' + all + ' in the table' : 'no pair matches');
    if (found.length) {
      view(found, 2);
    }
    document.body.dataset.matches = String(found.length);
  }

  // The view that holds the given nodes, from their positions alone: fitting
  // to the drawn elements would measure every label first.
  var box = document.getElementById('cy'), pad = 30;
  function view(eles, maxZoom, animate) {
    var x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    eles.forEach(function (n) {
      var p = n.position();
      x0 = Math.min(x0, p.x); x1 = Math.max(x1, p.x); y0 = Math.min(y0, p.y); y1 = Math.max(y1, p.y);
    });
    var zoom = Math.min(maxZoom, (box.clientWidth - 2 * pad) / (x1 - x0 + 1), (box.clientHeight - 2 * pad) / (y1 - y0 + 1));
    var to = { zoom: zoom, pan: { x: box.clientWidth / 2 - zoom * (x0 + x1) / 2, y: box.clientHeight / 2 - zoom * (y0 + y1) / 2 } };
    if (animate === false) cy.viewport(to);
    else { cy.stop(); cy.animate(to, { duration: 300 }); }
  }
  // A small graph is not blown up past its labels' size.
  view(cy.nodes(), 1.6, false);
  var first = { zoom: cy.zoom(), pan: Object.assign({}, cy.pan()) };
  report.firstView = first;
  document.getElementById('fit').addEventListener('click', function () { view(cy.nodes(), 1.6); });
  document.getElementById('reset').addEventListener('click', function () {
    search.value = '';
    fill();
    markMatches();
    cy.elements().unselect();
    cy.stop();
    cy.viewport({ zoom: first.zoom, pan: first.pan });
  });
  var graphBox = document.getElementById('graph-box');
  document.getElementById('full').addEventListener('click', function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (graphBox.requestFullscreen) graphBox.requestFullscreen().catch(function () { graphBox.classList.toggle('full'); cy.resize(); });
    else { graphBox.classList.toggle('full'); cy.resize(); }
  });
  document.addEventListener('fullscreenchange', function () { cy.resize(); view(cy.nodes(), 1.6, false); });

  document.getElementById('get-png').addEventListener('click', function () {
    save(data.base + '-graph.png', cy.png({ output: 'blob', bg: '#ffffff', scale: 2 }));
  });
  document.getElementById('get-cyjs').addEventListener('click', function () {
    var doc = { format_version: '1.0', generated_by: 'kestan-tools report', target_cytoscapejs_version: '~2.1',
      data: { name: data.base + ' conserved subnetwork', net1_file: data.net1, net2_file: data.net2 },
      elements: { nodes: [], edges: [] } };
    nodes.forEach(function (p, k) {
      var pr = pairs[p], d = { id: 'n' + k, name: pr[0] + ' / ' + pr[1], net1: pr[0], net2: pr[1],
        degree_net1: pr[2], degree_net2: pr[3], conserved: pr[4], conserved_drawn: gdeg[k] };
      if (data.hasBits && pr[5] !== null) d.bitscore = pr[5];
      if (data.hasGo && pr[6] !== null) d.shared_go = pr[6];
      doc.elements.nodes.push({ data: d, position: { x: xy[2 * k], y: xy[2 * k + 1] } });
    });
    edges.forEach(function (e, k) {
      doc.elements.edges.push({ data: { id: 'e' + k, source: 'n' + e[0], target: 'n' + e[1], status: 'conserved' } });
    });
    save(data.base + '-graph.cyjs', new Blob([JSON.stringify(doc)], { type: 'application/json' }));
  });

  placeLabels();
  requestAnimationFrame(function () { requestAnimationFrame(drawn); });
})();
