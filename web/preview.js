// The package preview: the package's tiles on a Leaflet map in source pixels, one zoom step
// per pyramid level, with survey coordinates under the pointer and the package's facts.
//
// Positions on the map are source pixels of the image: lng = column (grows east),
// lat = -row (rows grow downwards, so north is up). Survey coordinates are north and east in
// metres: north = originNorth - sizeNorth * row, east = originEast + sizeEast * column.
'use strict';

(function () {
  const TEXTS = {
    state: ['分割包完整', 'Complete package'],
    writing: ['分割包尚未完成：已存 %1 / %2 块', 'Package not complete: %1 of %2 tiles stored'],
    image: ['影像大小', 'Image size'],
    bands: ['波段', 'Bands'],
    tiles: ['瓦片', 'Tiles'],
    pack: ['数据包', 'Pack'],
    north: ['北', 'North'],
    south: ['南', 'South'],
    west: ['西', 'West'],
    east: ['东', 'East'],
    pixel: ['像素大小 (北, 东)', 'Pixel size (north, east)'],
    noSurvey: ['没有 .GCP 文件：只显示像素坐标', 'No .GCP file: pixel coordinates only'],
    levels: ['层', 'Levels'],
    levelHead: [['层', '倍数', '大小', '行 × 列', '像素 (米)'],
                ['Level', 'Factor', 'Size', 'Rows × columns', 'Pixel (m)']],
    outline: ['显示瓦片边框 (层/行/列)', 'Outline tiles (level/row/column)'],
    pointer: ['指针位置', 'Under the pointer'],
    pointerNorth: ['北 (米)', 'North (m)'],
    pointerEast: ['东 (米)', 'East (m)'],
    pointerPixel: ['像素 (列, 行)', 'Pixel (column, row)'],
    pointerLevel: ['显示的层', 'Level shown'],
    parts: ['个文件', 'file(s)'],
    bytes: ['字节', 'bytes'],
  };
  let lang = 0;
  const t = (key) => TEXTS[key][lang];
  const byId = (id) => document.getElementById(id);
  const fmt = (v, digits) => Number(v).toFixed(digits);

  function setText(id, text) { byId(id).textContent = text; }

  function row(cells, tag) {
    const tr = document.createElement('tr');
    for (const c of cells) {
      const cell = document.createElement(tag || 'td');
      cell.textContent = c;
      tr.appendChild(cell);
    }
    return tr;
  }

  // Zoom z shows level top - z (the coarsest level at zoom 0, level 0 at zoom top); the two
  // zooms above enlarge level 0 twice and four times. Leaflet's scale is screen pixels per
  // source pixel, interpolated geometrically between whole zooms.
  function makeCrs(info) {
    const top = info.levels.length - 1;
    const whole = (k) => {
      if (k < 0) return whole(0) * Math.pow(2, k);
      return k <= top ? 1 / info.levels[top - k].factor : Math.pow(2, k - top);
    };
    const survey = info.survey;
    return L.extend({}, L.CRS.Simple, {
      scale(zoom) {
        const k = Math.floor(zoom);
        const part = zoom - k;
        return part === 0 ? whole(k) : whole(k) * Math.pow(whole(k + 1) / whole(k), part);
      },
      zoom(scale) {
        if (scale >= whole(top)) return top + Math.log2(scale / whole(top));
        if (scale <= whole(0)) return Math.log2(scale / whole(0));
        let k = 0;
        while (k < top && whole(k + 1) <= scale) k++;
        return k + Math.log(scale / whole(k)) / Math.log(whole(k + 1) / whole(k));
      },
      // Metres on the ground when the package is georeferenced, else source pixels.
      distance(a, b) {
        const dn = (a.lat - b.lat) * (survey ? survey.sizeNorth : 1);
        const de = (a.lng - b.lng) * (survey ? survey.sizeEast : 1);
        return Math.sqrt(dn * dn + de * de);
      },
    });
  }

  // The package tile shown at Leaflet's tile coordinates, or null where the package has none
  // (outside the level's grid, or not stored yet).
  function tileAt(info, coords) {
    const top = info.levels.length - 1;
    const level = info.levels[top - coords.z];
    if (!level || coords.x < 0 || coords.y < 0 || coords.x >= level.columns ||
        coords.y >= level.rows) {
      return null;
    }
    const number = level.firstTile + coords.y * level.columns + coords.x;
    if (number >= info.tilesStored) return null;
    return { level: level.level, row: coords.y, column: coords.x };
  }

  function layerOptions(info, bounds) {
    return {
      tileSize: 256,
      minNativeZoom: 0,
      maxNativeZoom: info.levels.length - 1,
      bounds: bounds,
      noWrap: true,
    };
  }

  const PackageTiles = L.GridLayer.extend({
    createTile(coords, done) {
      const tile = tileAt(this.options.info, coords);
      if (!tile) {
        const empty = document.createElement('div');
        setTimeout(() => done(null, empty), 0);
        return empty;
      }
      const img = document.createElement('img');
      img.alt = '';
      img.className = 'package-tile';
      img.dataset.level = tile.level;
      img.onload = () => done(null, img);
      img.onerror = (e) => done(e, img);
      img.src = 'tiles/' + tile.level + '/' + tile.row + '/' + tile.column + '.jpg';
      return img;
    },
  });

  const TileOutlines = L.GridLayer.extend({
    createTile(coords) {
      const div = document.createElement('div');
      const tile = tileAt(this.options.info, coords);
      if (tile) {
        div.className = 'tile-outline';
        div.textContent = tile.level + '/' + tile.row + '/' + tile.column;
      }
      return div;
    },
  });

  function showFacts(info) {
    document.title = info.name + ' · Tessaril';
    setText('package-name', info.name);
    const state = byId('package-state');
    state.textContent = info.complete ? t('state')
      : t('writing').replace('%1', info.tilesStored).replace('%2', info.tilesInLevels);
    state.className = info.complete ? '' : 'writing';

    const table = byId('package-table');
    table.textContent = '';
    const add = (label, value) => table.appendChild(row([label, value]));
    add(t('image'), info.width + ' × ' + info.height);
    add(t('bands'), String(info.bands));
    add(t('tiles'), info.tilesStored + ' / ' + info.tilesInLevels);
    add(t('pack'), info.packBytes + ' ' + t('bytes') + ', ' + info.parts + ' ' + t('parts'));
    const s = info.survey;
    if (s) {
      add(t('north'), fmt(s.north, 3));
      add(t('south'), fmt(s.south, 3));
      add(t('west'), fmt(s.west, 3));
      add(t('east'), fmt(s.east, 3));
      add(t('pixel'), fmt(s.sizeNorth, 6) + ', ' + fmt(s.sizeEast, 6));
    } else {
      add('', t('noSurvey'));
    }

    setText('levels-title', t('levels') + ' (' + info.levels.length + ')');
    const levels = byId('levels-table');
    levels.textContent = '';
    levels.appendChild(row(TEXTS.levelHead[lang], 'th'));
    for (const l of info.levels) {
      const tr = row([l.level, l.factor, l.width + ' × ' + l.height, l.rows + ' × ' + l.columns,
        l.sizeNorth === null ? '' : fmt(l.sizeNorth, 4)]);
      tr.dataset.level = l.level;
      levels.appendChild(tr);
    }
    byId('outline-label').querySelector('span').textContent = t('outline');
    setText('pointer-title', t('pointer'));
    setText('pointer-north-label', t('pointerNorth'));
    setText('pointer-east-label', t('pointerEast'));
    setText('pointer-pixel-label', t('pointerPixel'));
    setText('pointer-level-label', t('pointerLevel'));
  }

  function start(info) {
    lang = info.language === 1 ? 1 : 0;
    document.documentElement.lang = lang ? 'en' : 'zh';
    showFacts(info);
    if (!info.levels.length) return;
    const top = info.levels.length - 1;
    const bounds = L.latLngBounds([-info.height, 0], [0, info.width]);
    const map = L.map('map', {
      crs: makeCrs(info),
      minZoom: 0,
      maxZoom: top + 2,
      zoomSnap: 1,
      zoomDelta: 1,
      attributionControl: false,
    });
    const tiles = new PackageTiles(Object.assign({ info: info }, layerOptions(info, bounds)));
    const outlines = new TileOutlines(Object.assign({ info: info, pane: 'overlayPane' },
      layerOptions(info, bounds)));
    tiles.addTo(map);
    if (info.survey) L.control.scale({ imperial: false, maxWidth: 160 }).addTo(map);
    map.fitBounds(bounds);

    const levelShown = () => info.levels[Math.max(0, top - Math.min(map.getZoom(), top))];
    const markLevel = () => {
      const shown = levelShown();
      setText('pointer-level', shown.level + ' (× ' + shown.factor + ')');
      for (const tr of byId('levels-table').querySelectorAll('tr[data-level]')) {
        tr.classList.toggle('shown', Number(tr.dataset.level) === shown.level);
      }
    };
    map.on('zoomend', markLevel);
    markLevel();

    map.on('mousemove', (e) => {
      const column = e.latlng.lng;
      const rowDown = -e.latlng.lat;
      setText('pointer-pixel', fmt(column, 1) + ', ' + fmt(rowDown, 1));
      const s = info.survey;
      if (s) {
        setText('pointer-north', fmt(s.originNorth - s.sizeNorth * rowDown, 3));
        setText('pointer-east', fmt(s.originEast + s.sizeEast * column, 3));
      }
    });

    byId('outline-switch').addEventListener('change', (e) => {
      if (e.target.checked) outlines.addTo(map);
      else outlines.remove();
    });

    // A package still being written grows: look again until it is complete.
    if (!info.complete) {
      const refresh = () => fetch('package.json', { cache: 'no-store' })
        .then((r) => r.json())
        .then((next) => {
          // A new level or the ".GCP" file written at the end changes the map itself.
          if (next.levels.length !== info.levels.length || !next.survey !== !info.survey) {
            window.location.reload();
            return;
          }
          const grew = next.tilesStored !== info.tilesStored;
          Object.assign(info, { tilesStored: next.tilesStored, complete: next.complete,
            packBytes: next.packBytes, parts: next.parts });
          if (grew) {
            showFacts(info);
            markLevel();
            tiles.redraw();
            if (map.hasLayer(outlines)) outlines.redraw();
          }
          if (!info.complete) setTimeout(refresh, 3000);
        })
        .catch(() => setTimeout(refresh, 10000));
      setTimeout(refresh, 3000);
    }
    window.tessarilPreview = { map: map, info: info };
  }

  fetch('package.json', { cache: 'no-store' })
    .then((r) => r.json())
    .then(start);
})();
