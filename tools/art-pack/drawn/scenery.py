"""Backgrounds: the level's tall sky (meadow at the bottom, clouds, then a starry sky for the
tallest towers) and the shell's screen backgrounds. Clouds and stars are placed by a fixed
seed, so the files only change when the drawing does."""

import random

from kit import document, _n

GRASS, GRASS_DARK, HILL_FAR = "#8fd05a", "#74bf44", "#b8e28a"


def cloud(x, y, s, shade="#dcefff", opacity=0.95):
    parts = [(-40, 6, 34, 22), (0, -12, 40, 30), (40, 4, 34, 22), (4, 12, 64, 20)]
    body = "".join('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#ffffff"/>' % (_n(dx), _n(dy), rx, ry)
                   for dx, dy, rx, ry in parts)
    under = '<ellipse cx="4" cy="22" rx="58" ry="9" fill="%s"/>' % shade
    return '<g transform="translate(%s %s) scale(%s)" opacity="%s">%s%s</g>' % (_n(x), _n(y), _n(s), opacity,
                                                                              under, body)


def star(x, y, r, colour="#fff3a8"):
    d = "M %s %s Q %s %s %s %s Q %s %s %s %s Q %s %s %s %s Q %s %s %s %s Z" % (
        _n(x), _n(y - r), _n(x + r * 0.18), _n(y - r * 0.18), _n(x + r), _n(y),
        _n(x + r * 0.18), _n(y + r * 0.18), _n(x), _n(y + r),
        _n(x - r * 0.18), _n(y + r * 0.18), _n(x - r), _n(y),
        _n(x - r * 0.18), _n(y - r * 0.18), _n(x), _n(y - r))
    return '<path d="%s" fill="%s"/>' % (d, colour)


def tree(x, y, s):
    return ('<g transform="translate(%s %s) scale(%s)">'
            '<rect x="-7" y="-40" width="14" height="42" rx="5" fill="#a8703e" stroke="#5a3a22" stroke-width="3"/>'
            '<circle cx="0" cy="-62" r="34" fill="#5fb040" stroke="#5a3a22" stroke-width="3"/>'
            '<circle cx="-12" cy="-72" r="12" fill="#7fcc58"/></g>') % (_n(x), _n(y), _n(s))


def flower(x, y, colour):
    petals = "".join('<circle cx="%s" cy="%s" r="5" fill="%s"/>' % (_n(x + dx), _n(y + dy), colour)
                     for dx, dy in ((-5, 0), (5, 0), (0, -5), (0, 5)))
    return petals + '<circle cx="%s" cy="%s" r="3.5" fill="#ffd23a"/>' % (_n(x), _n(y))


def meadow(left, right, ground, bottom, rnd, far=True, reach=None):
    """Far hills, the near meadow from `ground` down to `bottom`, a few trees and flowers.
    With `reach` (far left, far right, far bottom) each layer runs on flat from its edges out
    to the far sides, and fills down to the far bottom."""
    w = right - left

    def layer(start, curve, end, base, fill, extra=""):
        # The layer's outline from `start` along `curve` to `end`, closed `base` low.
        if reach:
            far_left, far_right, far_bottom = reach
            d = "M %s %s L %s %s %s L %s %s L %s %s L %s %s Z" % (
                _n(far_left), _n(start[1]), _n(start[0]), _n(start[1]), curve, _n(far_right), _n(end[1]),
                _n(far_right), _n(far_bottom), _n(far_left), _n(far_bottom))
        else:
            d = "M %s %s %s L %s %s L %s %s Z" % (_n(start[0]), _n(start[1]), curve, _n(end[0]), _n(base),
                                                  _n(start[0]), _n(base))
        return '<path d="%s" fill="%s"%s/>' % (d, fill, extra)

    out = ""
    if far:
        end = (right, ground - 110)
        out += layer((left, ground - 40), "Q %s %s %s %s Q %s %s %s %s" % (
            _n(left + w * 0.25), _n(ground - 150), _n(left + w * 0.5), _n(ground - 70),
            _n(left + w * 0.78), _n(ground - 10), _n(end[0]), _n(end[1])), end, bottom, HILL_FAR)
    end = (right + 10, ground - 30)
    out += layer((left - 10, ground - 20), "Q %s %s %s %s Q %s %s %s %s" % (
        _n(left + w * 0.3), _n(ground - 60), _n(left + w * 0.55), _n(ground), _n(left + w * 0.8), _n(ground + 30),
        _n(end[0]), _n(end[1])), end, bottom + 10, GRASS, ' stroke="#5a3a22" stroke-width="3"')
    end = (right + 10, ground + 60)
    out += layer((left - 10, ground + 50), "Q %s %s %s %s" % (
        _n(left + w * 0.5), _n(ground + 10), _n(end[0]), _n(end[1])), end, bottom + 10, GRASS_DARK)
    for _ in range(26):
        fx = left + rnd.uniform(0.02, 0.98) * w
        fy = rnd.uniform(ground + 30, bottom - 10)
        out += flower(fx, fy, rnd.choice(["#ffffff", "#ff9ac0", "#ffd23a", "#c9a0ff"]))
    return out


def _quad_split(p0, p1, p2, x):
    """The quadratic curve p0-p1-p2 cut where it passes `x` (its x runs one way): the points
    (start, control, end) of the part before the cut and of the part after it."""
    def at(t):
        a = (p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t)
        b = (p1[0] + (p2[0] - p1[0]) * t, p1[1] + (p2[1] - p1[1]) * t)
        return a, b, (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
    lo, hi = 0.0, 1.0
    rising = p2[0] > p0[0]
    for _ in range(60):
        mid = (lo + hi) / 2
        if (at(mid)[2][0] < x) == rising:
            lo = mid
        else:
            hi = mid
    a, b, cut = at((lo + hi) / 2)
    return (p0, a, cut), (cut, b, p2)


def meadow_wings(left, right, ground, bottom, far_left, far_right):
    """The level meadow's layers carried on flat from the middle's edges out to the far sides.
    The far hills go under the middle's own (returned first); the meadow and its lower band go
    over its edges (returned second), from just outside them, so that what lies between the
    edges is drawn exactly as without the wings and the middle's side outlines are covered."""
    w = right - left
    ink = ' stroke="#5a3a22" stroke-width="3"'
    edge = 2  # how far outside the middle's edges the upper wings begin
    under, over = "", ""
    # far hills: each wing rises under the middle's outline to meet its end, just outside it
    for side, (x0, y0) in ((-1, (left, ground - 40)), (1, (right, ground - 110))):
        outer = far_left if side < 0 else far_right
        under += '<path d="M %s %s L %s %s L %s %s L %s %s L %s %s Z" fill="%s"/>' % (
            _n(x0 + side * edge), _n(y0), _n(outer), _n(y0), _n(outer), _n(bottom), _n(x0 - side * 16),
            _n(bottom), _n(x0 - side * 16), _n(y0 + 50), HILL_FAR)
    grass = {-1: ((left - 10, ground - 20), (left + w * 0.3, ground - 60), (left + w * 0.55, ground)),
             1: ((left + w * 0.55, ground), (left + w * 0.8, ground + 30), (right + 10, ground - 30))}
    band = ((left - 10, ground + 50), (left + w * 0.5, ground + 10), (right + 10, ground + 60))
    for side in (-1, 1):
        outer = far_left if side < 0 else far_right
        cut_x = (left - edge) if side < 0 else (right + edge)
        head, tail = _quad_split(*grass[side], cut_x)
        piece = head if side < 0 else tail
        # the part of the middle's outline outside the cut, then flat to the far side
        if side < 0:
            outline = "M %s %s L %s %s Q %s %s %s %s" % (_n(outer), _n(piece[0][1]), _n(piece[0][0]),
                                                         _n(piece[0][1]), _n(piece[1][0]), _n(piece[1][1]),
                                                         _n(piece[2][0]), _n(piece[2][1]))
            closing = "L %s %s L %s %s Z" % (_n(piece[2][0]), _n(bottom + 10), _n(outer), _n(bottom + 10))
        else:
            outline = "M %s %s Q %s %s %s %s L %s %s" % (_n(piece[0][0]), _n(piece[0][1]), _n(piece[1][0]),
                                                         _n(piece[1][1]), _n(piece[2][0]), _n(piece[2][1]),
                                                         _n(outer), _n(piece[2][1]))
            closing = "L %s %s L %s %s Z" % (_n(outer), _n(bottom + 10), _n(piece[0][0]), _n(bottom + 10))
        over += '<path d="%s %s" fill="%s"/>' % (outline, closing, GRASS)
        over += '<path d="%s" fill="none"%s/>' % (outline, ink)
        head, tail = _quad_split(*band, cut_x)
        piece = head if side < 0 else tail
        if side < 0:
            d = "M %s %s L %s %s Q %s %s %s %s L %s %s L %s %s Z" % (
                _n(outer), _n(piece[0][1]), _n(piece[0][0]), _n(piece[0][1]), _n(piece[1][0]), _n(piece[1][1]),
                _n(piece[2][0]), _n(piece[2][1]), _n(piece[2][0]), _n(bottom + 10), _n(outer), _n(bottom + 10))
        else:
            d = "M %s %s Q %s %s %s %s L %s %s L %s %s L %s %s Z" % (
                _n(piece[0][0]), _n(piece[0][1]), _n(piece[1][0]), _n(piece[1][1]), _n(piece[2][0]),
                _n(piece[2][1]), _n(outer), _n(piece[2][1]), _n(outer), _n(bottom + 10), _n(piece[0][0]),
                _n(bottom + 10))
        over += '<path d="%s" fill="%s"/>' % (d, GRASS_DARK)
    return under, over


# How far the level's sky reaches to each side of its 1024-wide middle, so that wide windows
# see sky and meadow to their edges; the middle is drawn exactly as it was, and everything
# added lies outside it or under it.
LEVEL_REACH = 2048


def side_scenery(left, right, far_left, far_right, height, ground, rnd):
    """Stars, clouds, far hills, trees and flowers for the two wings of the level's sky, from the
    middle's edges out to the far sides."""
    sky, hills, front = "", "", ""
    for a, b in ((far_left, left), (right, far_right)):
        w = b - a
        for _ in range(int(70 * w / 1024)):
            y = rnd.uniform(20, 1100)
            sky += star(rnd.uniform(a + 20, b - 20), y, rnd.uniform(4, 10) * (1.2 - y / 1100 * 0.6),
                        rnd.choice(["#fff3a8", "#ffffff", "#ffe27a"]))
        for i in range(int(16 * w / 1024)):
            y = 1100 + (i % 16) * 130 + rnd.uniform(-30, 30)
            sky += cloud(rnd.uniform(a + 160, b - 160), y, rnd.uniform(0.8, 1.4), opacity=0.75 if y < 1500 else 0.95)
        # far hills rising behind the flat run of the middle's own
        x = a + 40 if a < 0 else a + 60
        while x < b - 200:
            span = min(rnd.uniform(260, 420), b - 40 - x)
            top = ground - rnd.uniform(110, 170)
            hills += '<path d="M %s %s Q %s %s %s %s Z" fill="%s"/>' % (
                _n(x), _n(ground), _n(x + span / 2), _n(top - (ground - top) * 0.6), _n(x + span), _n(ground),
                HILL_FAR)
            x += span + rnd.uniform(40, 160)
        for _ in range(int(26 * w / 1024)):
            front += flower(rnd.uniform(a + 20, b - 20), rnd.uniform(ground + 30, height - 10),
                            rnd.choice(["#ffffff", "#ff9ac0", "#ffd23a", "#c9a0ff"]))
        x = a + 130 if a < 0 else a + 90
        while x < b - 60:
            front += tree(x, ground + rnd.uniform(5, 25), rnd.uniform(0.85, 1.3))
            x += rnd.uniform(260, 520)
    return sky, hills, front


def background():
    """The level's sky, 1024 x 3400 in the middle and wings to each side; reference point at the
    centre of its top edge."""
    rnd = random.Random(15)
    width, height = 1024, 3400
    left, right = -width / 2, width / 2
    far_left, far_right = -LEVEL_REACH, LEVEL_REACH
    defs = ('<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#24347a"/><stop offset="0.18" stop-color="#3c5cb8"/>'
            '<stop offset="0.42" stop-color="#5fa4e6"/><stop offset="0.75" stop-color="#94d2f6"/>'
            '<stop offset="1" stop-color="#d8f1ff"/></linearGradient>')
    # the wings' sky under the middle's own
    out = '<rect x="%s" y="0" width="%s" height="%s" fill="url(#sky)"/>' % (_n(far_left), far_right - far_left,
                                                                         height)
    out += '<rect x="%s" y="0" width="%s" height="%s" fill="url(#sky)"/>' % (_n(left), width, height)
    # the starry top, reached only by the tallest towers
    for _ in range(70):
        y = rnd.uniform(20, 1100)
        out += star(rnd.uniform(left + 20, right - 20), y, rnd.uniform(4, 10) * (1.2 - y / 1100 * 0.6),
                    rnd.choice(["#fff3a8", "#ffffff", "#ffe27a"]))
    out += ('<circle cx="300" cy="220" r="62" fill="#fff6c8"/><circle cx="328" cy="200" r="56" fill="#2c3f8c"/>')
    # clouds over the middle, fewer and fainter as the sky darkens
    for i in range(16):
        y = 1100 + i * 130 + rnd.uniform(-30, 30)
        x = rnd.uniform(left + 90, right - 90)
        out += cloud(x, y, rnd.uniform(0.8, 1.5), opacity=0.75 if y < 1500 else 0.95)
    out += ('<circle cx="-330" cy="2760" r="70" fill="#fff3a8" opacity="0.5"/>'
            '<circle cx="-330" cy="2760" r="50" fill="#ffe066"/>')
    ground = height - 210
    sky, hills, front = side_scenery(left - 10, right + 10, far_left, far_right, height, ground,
                                     random.Random(16))
    under, over = meadow_wings(left, right, ground, height, far_left, far_right)
    out += sky + hills + under
    out += meadow(left, right, ground, height, rnd)
    out += tree(left + 90, height - 190, 1.1) + tree(right - 80, height - 200, 1.25) + tree(right - 170, height - 170, 0.8)
    out += over + front
    return document((far_left, 0, far_right - far_left, height), "  " + out,
                    "The level's sky and meadow, taller than the screen and wider than the design; reference "
                    "point at the centre of its top edge.",
                    defs=defs)


# How far the shell's backdrop reaches past its design area: to the left, to the right, above
# and below. The sky reaches 2 units further than the meadow's outline with its stroke, so
# that the drawing's bounds are the sky's and a window it is scaled to cover shows no gap.
BACKDROP_LEFT, BACKDROP_RIGHT, BACKDROP_TOP, BACKDROP_BELOW = 2000, 3176, 800, 1032


def screen_background(width, height):
    """The shell's screens' backdrop; drawn far past its edges so that wider and taller windows
    stay covered."""
    rnd = random.Random(width + height)
    defs = ('<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#7ec8f0"/>'
            '<stop offset="1" stop-color="#d8f0fc"/></linearGradient>')
    far_left, far_right = -BACKDROP_LEFT, width + BACKDROP_RIGHT
    far_bottom = height + BACKDROP_BELOW
    out = '<rect x="%s" y="%s" width="%s" height="%s" fill="url(#sky)"/>' % (
        _n(far_left - 2), _n(-BACKDROP_TOP - 2), _n(far_right - far_left + 4), _n(far_bottom + BACKDROP_TOP + 4))
    out += ('<circle cx="%s" cy="%s" r="70" fill="#fff3a8" opacity="0.5"/><circle cx="%s" cy="%s" r="52" '
            'fill="#ffe066"/>') % (_n(width * 0.82), _n(height * 0.16), _n(width * 0.82), _n(height * 0.16))
    for i in range(5):
        out += cloud(rnd.uniform(-200, width + 200), rnd.uniform(60, height * 0.45), rnd.uniform(0.8, 1.3))
    out += meadow(-700, width + 700, height - 150, height + 200, rnd, reach=(far_left, far_right, far_bottom))
    out += tree(60, height - 130, 1.2) + tree(width - 70, height - 140, 1.3)
    return document((0, 0, width, height), "  " + out, "The shell's backdrop: sky, sun, clouds and meadow.", defs=defs)
