"""Prints the layers of a Photoshop file as read by psd-tools, in the form of
`zevor-probe layout psd`: top-most first, vector-mask outlines flattened from
psd-tools' knots (largest subpath, 7 points per curved segment)."""

import json
import math
import sys

from psd_tools import PSDImage


def bezier(p0, p1, p2, p3, t):
    u = 1 - t
    return tuple(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d
                 for a, b, c, d in zip(p0, p1, p2, p3))


def outline(layer, width, height):
    if not layer.has_vector_mask():
        return None
    best = None
    for path in layer.vector_mask.paths:
        knots = list(path)
        if knots and (best is None or len(knots) > len(best)):
            best = knots
    if best is None or len(best) < 2:
        return None

    def px(point):  # psd-tools keeps (vertical, horizontal) fractions
        return (point[1] * width, point[0] * height)

    out = []
    for i, knot in enumerate(best):
        nxt = best[(i + 1) % len(best)]
        a, leave = px(knot.anchor), px(knot.leaving)
        b, before = px(nxt.anchor), px(nxt.preceding)
        out.append(a)
        if math.dist(leave, a) >= 0.5 or math.dist(before, b) >= 0.5:
            out.extend(bezier(a, leave, before, b, k / 8) for k in range(1, 8))
    return [list(p) for p in out] if len(out) > 2 else None


def main():
    psd = PSDImage.open(sys.argv[1])
    layers = []

    def walk(group, groups):
        for layer in group:  # bottom first
            if layer.is_group():
                walk(layer, groups + [layer.name.strip(' \t')])
            else:
                r = layer._record
                layers.append({
                    "name": layer.name.strip(' \t'),
                    "left": r.left, "top": r.top, "right": r.right, "bottom": r.bottom,
                    "visible": layer.visible,
                    "groups": groups,
                    "outline": outline(layer, psd.width, psd.height),
                })

    walk(psd, [])
    layers.reverse()
    print(json.dumps({"width": psd.width, "height": psd.height, "layers": layers}))


main()
