// Where a control of a scene's canvas sits on the page: the same placement rules the engine's
// UI uses (anchors, pivot, size and position in a 1080 x 1920 reference scaled by the
// geometric mean of the two axis ratios), read from the scene file so a moved control moves
// the tap with it. Screen y grows upwards in the engine; pages count from the top.
import fs from 'node:fs';
import path from 'node:path';

export function loadScene(assetsDir, name) {
  return JSON.parse(fs.readFileSync(path.join(assetsDir, 'scenes', name + '.json'), 'utf8'));
}

function fieldsOf(object, type) {
  return (object.components ?? []).find((c) => c.type === type)?.fields;
}

// The chain of objects from a root to the first object named `name` (depth first).
function chainTo(objects, name, chain = []) {
  for (const o of objects ?? []) {
    const here = [...chain, o];
    if (o.name === name) return here;
    const found = chainTo(o.children, name, here);
    if (found) return found;
  }
  return null;
}

// { x, y, width, height, centre: {x, y} } in page pixels (top-left origin) for a screen of
// width x height pixels whose canvases lay out inside its safe-area `insets` (pixels).
export function controlRect(scene, name, width, height, insets = {}) {
  const { left = 0, right = 0, top: inTop = 0, bottom = 0 } = insets;
  const chain = chainTo(scene.objects, name);
  if (!chain) throw new Error(`no object "${name}" in scene "${scene.name}"`);
  const canvasAt = chain.findLastIndex((o) => fieldsOf(o, 'Canvas'));
  if (canvasAt < 0) throw new Error(`"${name}" is not on a canvas`);
  const canvas = fieldsOf(chain[canvasAt], 'Canvas');
  const [rw, rh] = canvas.referenceResolution ?? [1080, 1920];
  const match = canvas.matchWidthOrHeight ?? 0.5;
  const safeW = width - left - right, safeH = height - inTop - bottom;
  const s = Math.pow(2, (1 - match) * Math.log2(safeW / rw) + match * Math.log2(safeH / rh));
  let rect = { x0: left, y0: bottom, x1: width - right, y1: height - inTop };
  for (const o of chain.slice(canvasAt + 1)) {
    const rt = fieldsOf(o, 'RectTransform') ?? {};
    const [amx, amy] = rt.anchorMin ?? [0, 0];
    const [aMx, aMy] = rt.anchorMax ?? [1, 1];
    const [px, py] = rt.pivot ?? [0.5, 0.5];
    const [sx, sy] = rt.sizeDelta ?? [0, 0];
    const [ax, ay] = rt.anchoredPosition ?? [0, 0];
    const pw = rect.x1 - rect.x0, ph = rect.y1 - rect.y0;
    const cx0 = rect.x0 + amx * pw, cy0 = rect.y0 + amy * ph;
    const cx1 = rect.x0 + aMx * pw, cy1 = rect.y0 + aMy * ph;
    const w = cx1 - cx0 + sx * s, h = cy1 - cy0 + sy * s;
    const pivotX = cx0 + (cx1 - cx0) * px + ax * s, pivotY = cy0 + (cy1 - cy0) * py + ay * s;
    rect = { x0: pivotX - w * px, y0: pivotY - h * py, x1: pivotX - w * px + w, y1: pivotY - h * py + h };
  }
  const top = height - rect.y1;
  const w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
  return { x: rect.x0, y: top, width: w, height: h, centre: { x: rect.x0 + w / 2, y: top + h / 2 } };
}
