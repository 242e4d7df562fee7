"""The 28 animal skins, drawn: side view facing right, standing on y = 0, inside the bubble's
circle (centre 0,-62, radius 74). Each animal is a function of the mood of its eyes."""

import math

from kit import (INK, LINE, circle, ellipse, rect, path, poly, group, leg, eye, eyes, smile, blush, _n)

WHITE = "#ffffff"


def darker(hex_colour, f=0.82):
    h = hex_colour.lstrip("#")
    r, g, b = (int(h[i:i + 2], 16) for i in (0, 2, 4))
    return "#%02x%02x%02x" % (int(r * f), int(g * f), int(b * f))


# ---------------------------------------------------------------------------------------------
# Four-legged animals share one body: far legs, tail, body, near legs, head, face.

def quad(mood, col, *, belly=None, head=(30, -72), hr=27, body=(-8, -42, 40, 25), legs=(-34, -16, 8, 24),
         leg_w=13, leg_top=-38, hoof=None, leg_col=None, behind="", tail="", marks="", ears_back="",
         ears="", face="", muzzle=None, nose=INK, head_shape=None, mouth=True, open_mouth=False,
         eye_at=None, eye_size=1.0, cheeks=True):
    bx, by, brx, bry = body
    hx, hy = head
    lc = leg_col if leg_col else col
    far = darker(lc)
    out = behind + tail
    # far legs, a shade darker so the near ones read in front
    out += leg(legs[1] + 4, leg_top, 0, leg_w, far, hoof and darker(hoof))
    out += leg(legs[3] + 4, leg_top, 0, leg_w, far, hoof and darker(hoof))
    out += ellipse(bx, by, brx, bry, col)
    if belly:
        out += ellipse(bx + 2, by + bry * 0.35, brx * 0.7, bry * 0.5, belly, None)
    out += marks
    out += leg(legs[0], leg_top, 0, leg_w, lc, hoof)
    out += leg(legs[2], leg_top, 0, leg_w, lc, hoof)
    out += ears_back
    out += head_shape if head_shape else circle(hx, hy, hr, col)
    out += ears
    if muzzle:
        mx, my, mrx, mry, mcol = muzzle
        out += ellipse(mx, my, mrx, mry, mcol)
        out += ellipse(mx + mrx * 0.45, my - mry * 0.35, 4.5, 3.5, nose, None)
    ex, ey = eye_at if eye_at else (hx + 4, hy - 6)
    out += eyes([(ex - 11, ey, 0.9), (ex + 8, ey, 1.0)], mood, eye_size)
    if cheeks and mood != "wide":
        out += blush(ex + 17, ey + 14)
    out += face
    if mouth:
        mx = muzzle[0] if muzzle else hx + 10
        my = (muzzle[1] + muzzle[3] * 0.35) if muzzle else hy + 13
        out += smile(mx + 2, my, 10, mood, open_mouth)
    return out


def eyes_and_cheek(m, pairs, cheek, r=4):
    """A pair of eyes and, unless startled, one rosy cheek."""
    out = eyes(pairs, m)
    if m != "wide":
        out += blush(cheek[0], cheek[1], r)
    return out


def pointed_ear(x, y, w, h, col, inner="#ffb6a8", lean=0):
    tip = (x + lean, y - h)
    out = poly([(x - w / 2, y), tip, (x + w / 2, y)], col)
    out += poly([(x - w / 4, y - 2), (x + lean * 0.8, y - h * 0.65), (x + w / 4, y - 2)], inner, None)
    return out


def round_ear(x, y, r, col, inner="#ffb6a8"):
    return circle(x, y, r, col) + circle(x, y, r * 0.55, inner, None)


def floppy_ear(x, y, w, h, col, rot=15):
    return ellipse(x, y + h / 2, w / 2, h / 2, col, rot=rot)


def curl_tail(x, y, col, size=1.0):
    s = size
    return path("M %s %s c %s %s %s %s %s %s" % (_n(x), _n(y), _n(-10 * s), _n(-4 * s), _n(-18 * s),
                                                 _n(-14 * s), _n(-12 * s), _n(-22 * s)), None, INK, 5.5 * s) + \
        path("M %s %s c %s %s %s %s %s %s" % (_n(x), _n(y), _n(-10 * s), _n(-4 * s), _n(-18 * s),
                                              _n(-14 * s), _n(-12 * s), _n(-22 * s)), None, col, 2.5 * s)


def rope_tail(x, y, col, d, tuft=None, width=5):
    out = path("M %s %s %s" % (_n(x), _n(y), d), None, INK, width + 3)
    out += path("M %s %s %s" % (_n(x), _n(y), d), None, col, width)
    return out


def stripes(points, width=4):
    return "".join(path(d, None, INK, width) for d in points)


# ---------------------------------------------------------------------------------------------

def cow(m):
    """The cow: a big long box of a body with an udder, a tufted tail, a broad face with horns
    and ears out sideways."""
    col, spot, pink, hoof = "#ffffff", "#4a3a34", "#ffb8c2", "#6b5548"
    far = "#dcd6d0"
    out = rope_tail(-48, -66, col, "q -12 16 -8 40", width=4) + ellipse(-55, -24, 5, 8, spot)
    out += leg(-30, -40, 0, 14, far, darker(hoof)) + leg(18, -40, 0, 14, far, darker(hoof))
    out += rect(-50, -78, 80, 46, 22, col)
    out += path("M -34 -76 q 12 -4 22 4 q 4 14 -8 18 q -16 2 -14 -22 z", spot, None)
    out += path("M 2 -50 q 12 -6 20 4 q 0 10 -12 10 q -10 -2 -8 -14 z", spot, None)
    out += ellipse(-40, -46, 6, 5, spot, None)
    out += ellipse(-6, -32, 11, 7, pink) + path("M -12 -26 l 0 5 M -6 -25 l 0 5 M 0 -26 l 0 5", None, INK, 2.5)
    out += leg(-40, -40, 0, 14, col, hoof) + leg(6, -40, 0, 14, col, hoof)
    out += path("M 26 -92 q -6 -10 0 -18 q 6 6 8 16 z", "#f3e2b3") + \
        path("M 46 -94 q 4 -12 14 -14 q -2 10 -6 18 z", "#f3e2b3")
    out += ellipse(18, -82, 11, 6, col, rot=-20) + ellipse(57, -85, 9, 5.5, col, rot=25)
    out += ellipse(38, -72, 22, 24, col)
    out += path("M 28 -94 q 10 -6 20 2 q -4 10 -10 8 z", spot, None)
    out += ellipse(42, -56, 19, 12, pink) + ellipse(36, -58, 2.5, 3, "#c96b7a", None) + \
        ellipse(49, -58, 2.5, 3, "#c96b7a", None)
    out += eyes_and_cheek(m, [(31, -78, 0.85), (48, -78, 0.95)], (56, -68), 4)
    out += smile(43, -51, 10, m)
    return out


def pig(m):
    """The pig: a round barrel low on short stubby legs, a big snout, a curly tail."""
    col, belly, hoof = "#ffb3c1", "#ffd0da", "#e0849c"
    far = darker(col)
    out = curl_tail(-44, -52, col)
    out += leg(-18, -28, 0, 15, far, darker(hoof)) + leg(20, -28, 0, 15, far, darker(hoof))
    out += ellipse(-4, -46, 44, 32, col) + ellipse(0, -30, 30, 12, belly, None)
    out += leg(-30, -26, 0, 15, col, hoof) + leg(8, -26, 0, 15, col, hoof)
    out += pointed_ear(22, -84, 17, 18, col, "#ff8fa8", -3) + pointed_ear(46, -88, 17, 18, col, "#ff8fa8", 7)
    out += circle(34, -66, 25, col)
    out += ellipse(59, -62, 9, 12, "#ff9fb2") + ellipse(57, -66, 2, 3, "#c9607a", None) + \
        ellipse(61, -59, 2, 3, "#c9607a", None)
    out += eyes_and_cheek(m, [(26, -74, 0.85), (42, -75, 0.95)], (44, -58), 4)
    out += smile(47, -48, 9, m)
    return out


def sheep(m):
    wool = "#fbf7ee"
    face = "#f0d2c0"
    legs = "#6b5752"
    body = ""
    for x, y, r in [(-38, -48, 14), (-26, -62, 15), (-8, -66, 16), (10, -62, 15), (20, -46, 14),
                    (-30, -34, 14), (-10, -30, 15), (8, -32, 14), (-6, -48, 20)]:
        body += circle(x, y, r, wool)
    body += ellipse(-6, -48, 26, 14, wool, None)
    out = leg(-24, -36, 0, 11, darker(legs)) + leg(12, -36, 0, 11, darker(legs))
    out += body
    out += leg(-30, -30, 0, 11, legs) + leg(4, -30, 0, 11, legs)
    head = ellipse(36, -70, 18, 22, face, rot=20)
    out += ellipse(20, -72, 12, 6, face, rot=-20)
    out += head
    out += circle(26, -90, 9, wool) + circle(38, -94, 9, wool) + circle(46, -88, 7, wool)
    ex, ey = 36, -74
    out += eyes_and_cheek(m, [(ex - 8, ey, 0.85), (ex + 8, ey, 0.95)], (46, -64), 4)
    out += ellipse(46, -60, 3, 2, "#c0707a", None) + smile(42, -55, 9, m)
    return out


def horse(m, col="#b46a3c", mane="#5b3420", run=False):
    hoof = "#4a3326"
    tail = path("M -46 -52 q -22 4 -18 38 q 10 -6 14 -20 q 6 6 8 -4 z", mane)
    if run:
        tail = path("M -46 -54 q -26 -12 -36 2 q 14 6 20 4 q -8 10 -14 14 q 20 2 32 -12 z", mane)
    head = (path("M 14 -70 q 2 -30 24 -34 q 20 -2 28 22 q 6 16 -6 22 q -12 6 -22 -2 q -6 6 -16 0 z", col) +
            ellipse(58, -70, 13, 11, darker(col, 0.92)) + ellipse(62, -74, 2.5, 2.5, INK, None))
    neck = path("M -6 -50 q 4 -30 26 -40 l 14 26 q -14 8 -18 28 z", col)
    mane_s = path("M 16 -100 q -20 6 -24 42 q 8 -6 10 -10 q 2 8 8 8 q 2 -24 20 -34 z", mane)
    ears = pointed_ear(30, -100, 10, 16, col, "#f0b08a", 2) + pointed_ear(42, -102, 10, 16, col, "#f0b08a", 4)
    forelock = path("M 34 -104 q 8 4 6 14 q -10 -4 -10 -12 z", mane)
    out = tail
    if run:
        out += leg(-26, -38, -4, 12, darker(col), darker(hoof), rot=40)
        out += leg(14, -38, -2, 12, darker(col), darker(hoof), rot=-50)
    else:
        out += leg(-20, -38, 0, 12, darker(col), darker(hoof)) + leg(16, -38, 0, 12, darker(col), darker(hoof))
    out += ellipse(-8, -48, 40, 22, col) + neck
    if run:
        out += leg(-36, -40, -6, 12, col, hoof, rot=55) + leg(6, -40, -4, 12, col, hoof, rot=-35)
    else:
        out += leg(-32, -40, 0, 12, col, hoof) + leg(6, -40, 0, 12, col, hoof)
    out += mane_s + ears + head + forelock
    out += eyes_and_cheek(m, [(30, -84, 0.8), (44, -86, 0.95)], (50, -74), 4)
    out += smile(58, -63, 8, m)
    return out


def donkey(m):
    """The donkey: short and sturdy, a big head held low on a short neck, very long ears, an
    upright brush of a mane and a thin tail ending in a tuft."""
    col, mane, pale, hoof = "#9a9aa6", "#4e4a52", "#e2e2e8", "#3e3a40"
    far = darker(col)
    out = rope_tail(-42, -56, col, "q -12 10 -12 30", width=4) + ellipse(-54, -22, 5, 9, mane)
    out += leg(-16, -40, 0, 12, far, darker(hoof)) + leg(18, -40, 0, 12, far, darker(hoof))
    out += ellipse(-6, -50, 38, 21, col) + ellipse(-2, -38, 24, 8, pale, None)
    out += leg(-28, -40, 0, 12, col, hoof) + leg(6, -40, 0, 12, col, hoof)
    out += path("M 10 -52 q 2 -22 18 -30 l 16 12 q -10 8 -12 22 z", col)
    out += path("M 8 -66 l 0 -8 l 4 2 l 2 -8 l 4 3 l 3 -8 l 4 4 l 4 -7 l 4 6 q -14 6 -25 16 z", mane)
    out += ellipse(28, -104, 6, 17, col, rot=-22) + ellipse(28, -104, 3, 11, "#f0c8c8", None, rot=-22)
    out += ellipse(44, -106, 6, 17, col, rot=14) + ellipse(44, -106, 3, 11, "#f0c8c8", None, rot=14)
    out += path("M 22 -78 q 4 -16 20 -14 q 14 2 18 18 l 6 14 q 2 10 -10 12 q -14 2 -24 -4 q -12 -8 -10 -26 z",
                col)
    out += ellipse(56, -62, 13, 10, pale) + ellipse(61, -66, 2.5, 2.5, INK, None)
    out += eyes_and_cheek(m, [(32, -80, 0.8), (46, -82, 0.9)], (48, -70), 3.5)
    out += smile(56, -57, 8, m)
    return out


def horserun(m):
    return group(horse(m, "#d6d0c8", "#8a6e55", run=True), transform="rotate(-6 0 -40)")


def dog(m):
    col, patch = "#d59a5a", "#8e5a30"
    tail = rope_tail(-44, -52, col, "q -8 -14 -2 -26", width=6)
    ears = floppy_ear(12, -92, 14, 30, patch, 20) + floppy_ear(50, -92, 14, 28, patch, -20)
    face = ""
    if m != "wide":
        face = path("M 48 -54 q 2 12 8 12 q 6 0 4 -12 z", "#ff7f8f", INK, 2.5)
    return quad(m, col, belly="#f5d7ad", tail=tail, ears=ears, muzzle=(46, -62, 16, 11, "#f5d7ad"),
                head=(32, -74), hr=26, eye_at=(28, -82), face=face, marks=ellipse(-20, -52, 12, 9, patch, None))


def wolf(m):
    """The wolf: lean, a bushy tail hung low, a shaggy ruff down its chest, head raised to howl."""
    col, light, saddle = "#8d96a6", "#e8ebf0", "#6c7484"
    far = darker(col)
    out = path("M -40 -56 q -22 4 -26 34 q 0 12 10 8 q 6 -16 20 -34 z", col)
    out += path("M -65 -24 q 0 10 9 8 q 2 -6 4 -10 z", light, None)
    out += leg(-18, -44, 0, 13, far) + leg(22, -44, 0, 13, far)
    out += ellipse(-6, -50, 36, 19, col) + ellipse(-2, -40, 24, 7, light, None)
    out += path("M -34 -60 q 20 -14 44 -6 q -20 2 -44 6 z", saddle, None)
    out += leg(-30, -44, 0, 13, col) + leg(10, -44, 0, 13, col)
    # neck and ruff: shaggy points down the front of the chest
    out += path("M -2 -62 q 8 -22 26 -30 l 16 14 l -4 7 l 6 4 l -7 4 l 5 6 l -8 3 l 3 7 l -10 0 l -2 7 "
                "q -14 -6 -25 -22 z", col)
    out += path("M 22 -64 l 10 -2 l -5 5 l 5 5 l -7 2 l 3 6 l -8 0 l -1 6 q -6 -8 -3 -22 z", light, None)
    ears = pointed_ear(14, -92, 14, 22, col, "#f3c7c0", -6) + pointed_ear(28, -96, 14, 22, col, "#f3c7c0", -4)
    head = ears + circle(26, -80, 18, col)
    head += path("M 30 -96 q 22 -2 36 6 q 6 6 0 12 q -16 4 -34 4 z", col)
    head += path("M 34 -78 q 16 0 32 -1 q -4 8 -16 9 q -10 0 -16 -8 z", light, None)
    head += ellipse(67, -89, 4.5, 3.5, INK, None)
    head += eyes([(20, -84, 0.8), (35, -86, 0.9)], m)
    if m != "wide":
        head += blush(38, -74, 3.5)
    head += smile(56, -77, 8, m)
    out += group(head, transform="rotate(-22 26 -80)")
    return out


def cat_face(m, hx, hy, r, col, *, nose="#e0707a", muzzle="#fff3e0", open_mouth=False, whiskers=True):
    """A feline's round face looking right: eyes, cheek, a small muzzle with its nose, whiskers."""
    out = ellipse(hx + r * 0.62, hy + r * 0.3, r * 0.4, r * 0.28, muzzle)
    out += ellipse(hx + r * 0.82, hy + r * 0.12, 4, 3, nose, None)
    out += eyes([(hx - 7, hy - 6, 0.9), (hx + 11, hy - 6, 1.0)], m)
    if m != "wide":
        out += blush(hx + 16, hy + 9, 4)
    if whiskers:
        out += path("M %s %s l 14 -3 M %s %s l 14 2" % (_n(hx + r * 0.95), _n(hy + r * 0.24), _n(hx + r * 0.95),
                                                       _n(hy + r * 0.4)), None, INK, 2.2)
    out += smile(hx + r * 0.7, hy + r * 0.42, 9, m, open_mouth)
    return out


def cat(m):
    """The purring cat sits tall and content, its tail wrapped round its front paws."""
    col, stripe, belly = "#f2a04a", "#c0692a", "#ffe2b8"
    far = darker(col)
    out = leg(22, -44, 0, 11, far)
    out += ellipse(-14, -28, 26, 27, col)
    out += stripes(["M -30 -40 q 6 4 6 12", "M -20 -48 q 6 4 6 12", "M -34 -24 q 6 2 6 10"], 3.5)
    out += ellipse(4, -50, 19, 31, col, rot=12) + ellipse(10, -46, 10, 22, belly, None, rot=12)
    out += leg(10, -46, 0, 12, col) + ellipse(14, -3, 9, 5, col)
    out += ellipse(-8, -4, 13, 5, col)
    out += rope_tail(-34, -8, col, "q 24 16 56 4 q 8 -4 10 -12", width=7)
    out += stripes(["M -4 -3 l 2 6", "M 12 -1 l 0 6"], 3)
    ears = pointed_ear(6, -94, 16, 20, col, "#ffb6a8", -3) + pointed_ear(32, -97, 16, 20, col, "#ffb6a8", 4)
    out += ears + circle(18, -80, 22, col)
    out += stripes(["M 14 -101 l 0 7", "M 21 -101 l 0 7"], 3)
    out += cat_face(m, 18, -80, 22, col)
    return out


def meow(m):
    """The meowing cat stands on long legs, tail straight up, head raised to call."""
    col, light = "#a7a9b4", "#ffffff"
    far = darker(col)
    out = rope_tail(-34, -52, col, "q -12 -24 -6 -58 q 2 -8 10 -6", width=6)
    out += leg(-16, -44, 0, 10, far) + leg(20, -44, 0, 10, far)
    out += ellipse(-4, -50, 32, 17, col) + ellipse(4, -42, 20, 8, light, None)
    out += stripes(["M -22 -64 q 2 6 -2 12", "M -10 -66 q 2 6 -2 12"], 3.5)
    out += leg(-26, -44, 0, 10, col) + leg(10, -44, 0, 10, col)
    out += rect(-31, -8, 10, 8, 4, light) + rect(5, -8, 10, 8, 4, light)
    out += path("M 8 -60 q 8 -20 20 -26 l 14 12 q -12 4 -14 20 z", col)
    ears = pointed_ear(18, -94, 15, 20, col, "#ffb6a8", -4) + pointed_ear(41, -98, 15, 20, col, "#ffb6a8", 3)
    out += ears + circle(30, -80, 20, col)
    out += path("M 24 -66 q 8 8 20 4", None, light, 4)
    out += stripes(["M 26 -99 l 0 6", "M 33 -99 l 0 6"], 3)
    out += cat_face(m, 30, -80, 20, col, open_mouth=True)
    return out


def bobcat(m):
    """The bobcat: stocky on strong legs, a stub of a tail, tufted ears and a ruff of cheek fur."""
    col, light, spot = "#c99560", "#fbf1dc", "#6e4222"
    far = darker(col)
    out = rope_tail(-40, -60, col, "q -8 -2 -12 -8", width=9) + circle(-52, -68, 5, INK, None)
    out += leg(-18, -44, 0, 15, far) + leg(22, -44, 0, 15, far)
    out += ellipse(-4, -50, 38, 22, col) + ellipse(0, -38, 26, 9, light, None)
    out += "".join(ellipse(x, y, 3.5, 2.5, spot, None) for x, y in
                   [(-28, -56), (-16, -62), (-4, -56), (-22, -46), (8, -60), (-10, -44), (14, -48)])
    out += leg(-30, -44, 0, 15, col) + leg(10, -44, 0, 15, col)
    out += ellipse(-28, -44, 2.5, 2, spot, None) + ellipse(12, -30, 2.5, 2, spot, None)
    # the ruff: pointed tufts of cheek fur round the lower back of the head
    ruff = []
    for k in range(11):
        a = math.radians(60 + k * 16)
        r = 32 if k % 2 == 0 else 23
        ruff.append((34 + r * math.cos(a), -74 + r * math.sin(a)))
    out += poly([(40, -70)] + ruff, light)
    ears = (pointed_ear(22, -92, 15, 17, col, "#ffcfb0", -2) + path("M 20 -109 l -1 -8", None, INK, 3.5) +
            pointed_ear(45, -94, 15, 17, col, "#ffcfb0", 3) + path("M 48 -111 l 1 -8", None, INK, 3.5))
    out += ears + circle(34, -74, 22, col)
    out += ellipse(28, -92, 2.5, 2, spot, None) + ellipse(40, -94, 2.5, 2, spot, None)
    out += cat_face(m, 34, -74, 22, col, nose="#c0606a")
    return out


def tiger(m):
    """The tiger: big and long, bold dark stripes, pointed ears with pale backs, a long tail."""
    col, light, dark = "#f58a1f", "#fff4e4", "#3c2416"
    far = darker(col)
    wedge = lambda x, y, h, lean=2: path("M %s %s q %s %s %s %s l 4 0 q %s %s %s %s z" % (
        _n(x - 3), _n(y), _n(lean), _n(h / 2), _n(1), _n(h), _n(-lean + 2), _n(-h / 2), _n(1), _n(-h)), dark, None)
    out = rope_tail(-48, -50, col, "q -16 8 -12 30 q 2 8 10 4", width=8)
    out += path("M -56 -38 l 9 -1 M -59 -28 l 9 1", None, dark, 4) + circle(-49, -15, 5, dark, None)
    out += leg(-18, -42, 0, 15, far) + leg(24, -42, 0, 15, far)
    out += ellipse(-6, -46, 46, 25, col) + ellipse(-2, -32, 32, 9, light, None)
    out += "".join(wedge(x, -70, 20, 3) for x in (-34, -20, -6, 8)) + wedge(-46, -58, 14, 2)
    out += leg(-32, -42, 0, 15, col) + leg(12, -42, 0, 15, col)
    out += path("M -34 -24 l 8 0 M 10 -24 l 8 0", None, dark, 3.5)
    ears = (poly([(18, -90), (22, -112), (34, -96)], col) + poly([(22, -96), (24, -106), (29, -97)], light, None) +
            poly([(42, -98), (52, -114), (56, -92)], col) + poly([(47, -98), (51, -108), (53, -96)], light, None))
    out += ears + circle(38, -74, 27, col)
    # white cheek ruffs
    out += path("M 14 -70 q -6 10 4 18 q 10 6 24 4 q -10 -6 -12 -20 z", light, None)
    out += stripes(["M 30 -100 l 2 8", "M 38 -101 l 0 9", "M 46 -100 l -2 8", "M 12 -78 l 8 2",
                    "M 13 -68 l 7 -1"], 4)
    out += cat_face(m, 38, -74, 27, col, nose="#d4606a", muzzle=light)
    return out


def elephant(m):
    col = "#a3b3c8"
    tail = rope_tail(-48, -54, col, "q -8 8 -6 22", width=4)
    out = tail + leg(-22, -40, 0, 17, darker(col)) + leg(18, -40, 0, 17, darker(col))
    out += ellipse(-10, -50, 44, 32, col)
    out += leg(-34, -34, 0, 18, col) + leg(6, -34, 0, 18, col)
    out += path("M 28 -96 q 30 -8 36 22 q 6 12 4 30 q 0 12 8 14 q 6 0 6 -6 q 6 2 2 10 q -8 10 -20 2 "
                "q -10 -8 -8 -26 q -2 -6 -14 -8 z", col)
    out += circle(30, -78, 28, col)
    out += path("M 6 -96 q -26 -6 -28 22 q 0 22 26 26 q 10 -20 2 -48 z", col) + \
        path("M 2 -90 q -16 -2 -18 16 q 0 14 16 18 q 6 -16 2 -34 z", "#f0c0c8", None)
    out += path("M 36 -56 q 6 6 14 2", None, INK, 2.5)
    out += eyes_and_cheek(m, [(32, -86, 0.85), (48, -86, 0.95)], (52, -72), 4)
    out += smile(40, -58, 8, m) if m == "wide" else ""
    return out


def monkey(m):
    col, face_c = "#8e5a34", "#f2c9a0"
    out = rope_tail(-30, -26, col, "q -30 -4 -26 -34 q 2 -12 12 -8", width=6)
    out += ellipse(-6, -34, 26, 28, col) + ellipse(-2, -30, 15, 18, face_c, None)
    out += leg(-18, -16, 0, 14, col) + leg(8, -16, 0, 14, col)
    out += ellipse(-22, -2, 10, 5, face_c) + ellipse(14, -2, 10, 5, face_c)
    out += path("M 14 -50 q 18 6 24 -10", None, INK, 13) + path("M 14 -50 q 18 6 24 -10", None, col, 7)
    out += circle(38, -60, 6, face_c)
    out += circle(-16, -84, 11, col) + circle(-16, -84, 6, face_c, None)
    out += circle(30, -88, 11, col) + circle(30, -88, 6, face_c, None)
    out += circle(6, -82, 26, col)
    out += path("M -12 -84 q 0 -14 12 -12 q 6 -4 12 0 q 12 -2 12 12 q 4 16 -18 22 q -22 -4 -18 -22 z", face_c)
    out += eyes([(-2, -86, 0.85), (14, -86, 0.9)], m)
    out += ellipse(7, -74, 10, 6, face_c, None) + ellipse(4, -76, 1.5, 1.5, INK, None) + \
        ellipse(10, -76, 1.5, 1.5, INK, None)
    out += smile(7, -69, 12, m)
    return out


def seal(m):
    col, light = "#8ca0ae", "#c9d6de"
    out = path("M -58 -12 q -10 -14 -2 -20 q 4 8 14 8 z", darker(col))
    out += path("M -56 -8 q 10 -34 46 -40 q 30 -6 46 -34 q 20 -4 26 18 q 6 30 -20 46 q -30 12 -96 10 z", col)
    out += path("M -30 -10 q 30 -6 60 -16 q 12 4 -2 22 q -30 4 -58 -6 z", light, None)
    out += path("M 4 -16 q 4 -14 16 -14 q -4 14 -16 14 z", darker(col))
    out += ellipse(58, -70, 14, 9, light) + ellipse(66, -75, 4, 3, INK, None)
    out += path("M 56 -68 l 14 -4 M 56 -64 l 14 1", None, INK, 2)
    out += eyes_and_cheek(m, [(40, -84, 0.85), (54, -86, 1.0)], (58, -60), 4)
    out += smile(60, -63, 7, m)
    return out


def frog(m):
    col, light = "#6cc04a", "#cfeea0"
    out = ellipse(-22, -14, 22, 13, darker(col))
    out += ellipse(0, -36, 40, 30, col) + ellipse(6, -26, 26, 16, light, None)
    out += ellipse(-26, -10, 18, 10, col) + ellipse(-8, -2, 14, 5, col)
    out += ellipse(26, -4, 12, 5, col)
    out += ellipse(24, -16, 7, 15, col, rot=-12)
    out += circle(4, -68, 14, col) + circle(30, -68, 15, col)
    out += eyes([(4, -68, 1.05), (30, -68, 1.15)], m)
    out += path("M 0 -46 q 20 12 40 -4", None, INK, LINE) if m != "wide" else ellipse(22, -44, 6, 6, "#8a3b2a")
    if m != "wide":
        out += blush(-6, -50, 4) + blush(40, -52, 4)
    return out


def snake(m):
    col, light, band = "#7cc24a", "#e6f4a8", "#4e9a30"
    out = path("M -58 -10 q 0 -22 30 -22 q 34 0 40 12 q 6 14 -24 18 q -38 4 -46 -8 z", col)
    out += path("M -48 -30 q 0 -22 28 -22 q 30 0 32 12 q 2 12 -20 14 q -34 2 -40 -4 z", col)
    out += path("M -44 -36 q 26 -14 52 -4", None, light, 4) + path("M -52 -14 q 30 -12 60 -2", None, light, 4)
    out += "".join(ellipse(x, y, 5, 3.5, band, None) for x, y in
                   [(-36, -44), (-18, -48), (0, -44), (-44, -22), (-24, -26), (-4, -24), (14, -16)])
    out += path("M 0 -46 q 6 -20 20 -34", None, INK, 20) + path("M 0 -46 q 6 -20 20 -34", None, col, 14)
    out += ellipse(32, -86, 22, 16, col)
    out += path("M 20 -76 q 14 6 32 0", None, light, 4)
    out += eyes([(26, -92, 0.8), (40, -94, 0.95)], m)
    out += path("M 54 -82 l 10 2 l 4 -4 M 64 -80 l 4 3", None, "#e0405a", 2.5) if m != "wide" else ""
    out += smile(46, -80, 8, m)
    return out


def bee(m):
    col = "#ffcc2a"
    out = ellipse(-8, -92, 18, 12, "#e8f6ff", INK, 2.5, rot=-25, extra='opacity="0.95"')
    out += ellipse(14, -94, 16, 11, "#e8f6ff", INK, 2.5, rot=20, extra='opacity="0.95"')
    out += path("M -44 -50 l -10 2 l 10 6 z", INK)
    out += ellipse(-6, -50, 38, 28, col)
    out += path("M -18 -76 q -8 26 0 52", None, INK, 8) + path("M 2 -78 q -8 28 0 56", None, INK, 8)
    out += path("M -32 -68 q -6 18 -2 36", None, INK, 7)
    out += path("M 38 -74 q 6 -16 14 -18 M 28 -78 q 0 -18 8 -24", None, INK, 3)
    out += circle(53, -93, 3.5, INK, None) + circle(37, -103, 3.5, INK, None)
    out += eyes_and_cheek(m, [(24, -58, 0.8), (38, -58, 0.95)], (42, -44), 4)
    out += smile(34, -42, 9, m)
    out += leg(-14, -26, -10, 6, INK) + leg(6, -26, -10, 6, INK)
    return out


def cricket(m):
    col, light = "#8cc63e", "#d5f08a"
    out = path("M -10 -40 l -20 -34 l -18 42", None, INK, 8) + path("M -10 -40 l -20 -34 l -18 42", None,
                                                                   darker(col), 4)
    out += ellipse(-8, -36, 34, 16, col) + path("M -40 -40 q 20 -16 50 -8 q -20 12 -50 8 z", light)
    out += path("M 4 -30 l -4 30 M 20 -30 l 10 30 M -16 -28 l -6 28", None, INK, 5)
    out += path("M 4 -30 l -4 30 M 20 -30 l 10 30 M -16 -28 l -6 28", None, darker(col), 2.5)
    out += path("M -20 -40 l -24 -30 l -20 40", None, INK, 9) + path("M -20 -40 l -24 -30 l -20 40", None, col, 5)
    out += circle(30, -52, 20, col)
    out += path("M 36 -70 q 8 -28 26 -36 M 28 -70 q -4 -26 10 -38", None, INK, 3)
    out += eyes([(24, -56, 0.85), (38, -56, 1.0)], m)
    out += smile(36, -42, 8, m)
    return out


# ---------------------------------------------------------------------------------------------
# Birds: round body, wing, beak to the right, two legs.

def bird_feet(colour):
    return path("M -10 -14 l -2 14 l -6 0 M -12 0 l 6 0", None, colour, 4) + \
        path("M 6 -14 l 2 14 l -6 0 M 8 0 l 6 0", None, colour, 4)


def bird(m, col, *, belly, wing, beak="#ffb02e", size=1.0, legs_col="#f39a2a", head=None, neck=None,
         tail="", crest="", beak_shape=None, extras="", eye_at=None, cheeks=True, body=None, feet=True, halo=False):
    bx, by, brx, bry = body if body else (-6, -40, 36 * size, 30 * size)
    out = ""
    if feet:
        out += bird_feet(legs_col)
    out += tail
    out += ellipse(bx, by, brx, bry, col) + ellipse(bx + 6, by + 8, brx * 0.6, bry * 0.55, belly, None)
    if neck:
        out += neck
    hx, hy, hr = head if head else (20, -74, 22)
    out += crest
    out += circle(hx, hy, hr, col)
    out += path("M %s %s q %s %s %s %s q %s %s %s %s" % (_n(bx - brx * 0.6), _n(by - 6), _n(brx * 0.5),
                                                          _n(-18), _n(brx * 1.1), _n(4), _n(-brx * 0.4),
                                                          _n(22), _n(-brx * 1.1), _n(-4)), wing)
    out += beak_shape if beak_shape else poly([(hx + hr - 4, hy - 4), (hx + hr + 16, hy + 2), (hx + hr - 4, hy + 8)],
                                              beak)
    ex, ey = eye_at if eye_at else (hx + 2, hy - 4)
    out += eyes([(ex - 9, ey, 0.85), (ex + 7, ey, 0.95)], m, halo=halo)
    if cheeks and m != "wide":
        out += blush(ex + 10, ey + 12, 4)
    out += extras
    return out


def chick(m):
    col = "#ffe04a"
    return bird(m, col, belly="#fff3a0", wing="#ffc928", body=(-2, -30, 30, 28), head=(16, -62, 22),
                crest=path("M 10 -84 q 2 -10 8 -8 q 0 -8 8 -4", None, INK, 3))


def hen(m):
    col = "#ffffff"
    comb = path("M 8 -92 q -4 -12 6 -12 q 2 -10 10 -4 q 6 -8 10 4 q 8 0 2 10 z", "#e8413a")
    wattle = ellipse(44, -62, 4, 7, "#e8413a")
    tail = (path("M -36 -52 q -26 -30 -14 -50 q 8 20 22 30 z", "#2f7d4a") +
            path("M -40 -44 q -30 -14 -26 -40 q 10 18 28 24 z", "#e0902a") +
            path("M -40 -34 q -26 -2 -28 -22 q 14 10 30 8 z", "#c0392b"))
    return bird(m, col, belly="#f4efe4", wing="#e8dcc8", tail=tail, crest=comb, head=(24, -76, 22),
                extras=wattle)


def duck(m):
    """The mallard: a low boat of a body with a curl at its tail, a green head on a white
    ring, a long flat bill."""
    body_c, head_c, breast = "#d9d6d0", "#2f8f4a", "#8a5a3a"
    out = path("M -6 -14 l -2 14 l -7 0 M -8 0 l 6 0", None, "#ffa42a", 4.5) + \
        path("M 8 -14 l 2 14 l -7 0 M 10 0 l 6 0", None, "#ffa42a", 4.5)
    out += path("M -44 -44 q -4 -14 6 -18 q 4 8 12 8 z", "#3a3a44")
    out += path("M -38 -58 q 6 -8 0 -14", None, INK, 3)
    out += path("M -48 -40 q 4 -14 24 -12 l 44 -4 q 22 0 22 20 q 0 20 -28 22 l -40 0 q -22 -2 -22 -26 z", body_c)
    out += path("M 18 -56 q 24 2 24 20 q 0 12 -12 18 q -18 -8 -12 -38 z", breast, None)
    out += path("M -36 -40 q 20 -14 48 -6 q -10 14 -48 6 z", "#9a8a78")
    out += path("M -6 -44 q 14 -8 24 2", None, "#3f6fd0", 5)
    out += path("M 16 -58 q 0 -12 8 -18 l 10 4 q -4 8 -2 16 z", head_c)
    out += path("M 14 -60 q 10 4 20 0", None, "#ffffff", 4)
    out += circle(26, -78, 18, head_c)
    out += path("M 40 -82 q 22 -4 26 4 q -2 8 -26 6 z", "#ffa42a")
    out += eyes_and_cheek(m, [(20, -82, 0.8), (34, -82, 0.9)], (36, -70), 3.5)
    return out


def goose(m):
    col = "#e9e6df"
    neck = path("M 10 -50 q 2 -30 12 -44 l 14 6 q -10 14 -8 40 z", col)
    bill = path("M 40 -98 q 20 0 22 6 q -2 6 -22 4 z", "#ff8c1a") + path("M 38 -100 q 4 4 0 8", None, INK, 2)
    tail = path("M -40 -44 q -16 -6 -18 -20 q 12 4 22 6 z", col)
    return _goose(m, col, neck, bill, tail)


def _goose(m, col, neck, bill, tail):
    out = bird_feet("#ff8c1a")
    out += tail + ellipse(-8, -36, 38, 24, col) + ellipse(-4, -28, 24, 12, "#ffffff", None)
    out += path("M -38 -40 q 16 -16 44 -8 q -14 18 -44 8 z", "#cfcac0")
    out += neck + circle(28, -94, 16, col) + bill
    out += eyes_and_cheek(m, [(24, -98, 0.75), (36, -98, 0.85)], (40, -88), 3.5)
    return out


def crow(m):
    """The crow struts: long and level on long legs, a wedge of a tail, a strong straight bill;
    a blue sheen on its black keeps it clear on the cage's black band."""
    col, wing, belly, sheen = "#433f55", "#2e2c3c", "#5d5a72", "#8f96c8"
    legs = "#8a7a70"
    out = path("M -6 -30 l -4 30 l -7 0 M -10 0 l 6 0", None, legs, 4) + \
        path("M 10 -30 l 4 30 l -7 0 M 14 0 l 6 0", None, legs, 4)
    out += path("M -30 -52 l -32 16 q 2 8 10 8 l 32 -10 z", wing)
    out += path("M -36 -46 l -20 10", None, sheen, 2.5)
    out += ellipse(-2, -50, 36, 20, col, rot=-14) + ellipse(4, -42, 22, 9, belly, None, rot=-14)
    out += path("M 22 -62 q -26 -10 -52 4 q -8 6 -10 16 q 14 0 22 -6 l 6 4 q 20 -4 34 -18 z", wing)
    out += path("M 14 -62 q -20 -8 -40 4", None, sheen, 3)
    out += path("M -26 -44 l 10 -2 M -18 -38 l 10 -2", None, belly, 2.5)
    out += circle(24, -74, 19, col)
    out += path("M 12 -88 q 10 -6 20 -2", None, sheen, 3)
    out += path("M 38 -82 q 16 -2 28 4 q 2 3 -2 5 q -12 4 -26 4 z", "#c9c0b0")
    out += path("M 40 -76 l 24 -1", None, INK, 2)
    out += eyes([(18, -78, 0.8), (32, -79, 0.9)], m, halo=True)
    if m != "wide":
        out += blush(34, -66, 3.5)
    return out


def seagull(m):
    """The gull: long and sleek on longer legs, white head and breast, a grey back whose black
    wing tips cross past the tail, a long yellow bill hooked at the tip with its red spot."""
    col, grey, tips, legs = "#ffffff", "#9eabbb", "#33333d", "#f0a0a0"
    out = path("M -8 -32 l -2 32 l -7 0 M -10 0 l 6 0", None, legs, 4) + \
        path("M 8 -32 l 2 32 l -7 0 M 10 0 l 6 0", None, legs, 4)
    out += path("M -38 -58 q -14 -2 -24 4 q 10 8 26 4 z", col)
    out += ellipse(-2, -50, 40, 19, col, rot=-8) + ellipse(4, -42, 26, 9, "#f1f4f8", None, rot=-8)
    # the folded wing: grey mantle over the whole back, black tips with white spots
    out += path("M 30 -66 q -30 -16 -66 -4 q -14 4 -26 18 q 22 2 38 -4 q 30 4 54 -8 z", grey)
    out += path("M -36 -70 q -14 4 -26 18 q 12 1 24 -3 q -3 -7 2 -15 z", tips)
    out += circle(-52, -57, 2.5, col, None) + circle(-43, -60, 2, col, None)
    out += path("M -8 -62 q 12 6 24 -2", None, INK, 2)
    out += ellipse(26, -80, 18, 15, col)
    bill = path("M 40 -84 l 22 0 q 8 0 8 6 q 0 5 -5 6 q 0 -4 -4 -4 l -21 2 z", "#ffcf2a")
    bill += circle(58, -75, 2.5, "#e0402a", None)
    out += bill
    out += eyes_and_cheek(m, [(20, -84, 0.8), (34, -85, 0.9)], (34, -73), 3.5)
    return out


def eagle(m):
    """The hawk: perched upright, brown head and back, a pale streaked breast, a rusty tail, a
    small hooked bill."""
    col, breast, wing, tail_c = "#9a6234", "#f6e3c2", "#74451f", "#cc5a2c"
    out = path("M -10 -14 l -2 14 l -6 0 M -12 0 l 6 0", None, "#ffc21a", 4) + \
        path("M 6 -14 l 2 14 l -6 0 M 8 0 l 6 0", None, "#ffc21a", 4)
    out += path("M -14 -30 l -26 26 q 6 6 14 2 l 22 -20 z", tail_c)
    out += path("M -30 -14 l 10 -1 M -26 -8 l 9 -1", None, darker(tail_c, 0.7), 2.5)
    out += ellipse(0, -48, 24, 36, col, rot=18)
    out += ellipse(6, -46, 16, 27, breast, None, rot=18)
    out += "".join(path("M %s %s q 3 3 6 0" % (_n(x), _n(y)), None, "#9a6234", 2.5) for x, y in
                   [(4, -60), (12, -58), (0, -48), (9, -46), (-2, -36), (7, -34), (14, -38)])
    out += path("M -4 -76 q -22 14 -26 54 q 14 -6 22 -18 q 2 -20 10 -30 z", wing)
    out += path("M -24 -40 q 4 -4 8 -4 M -22 -30 q 4 -4 8 -4", None, INK, 2)
    out += circle(16, -84, 19, col)
    out += path("M 18 -70 q 10 -2 16 -10 q 2 10 -6 14 q -6 2 -10 -4 z", breast, None)
    bill = path("M 32 -90 q 12 -2 14 8 q 1 7 -4 9 q 0 -5 -4 -6 l -6 0 z", "#ffc21a")
    bill += path("M 40 -90 q 6 2 6 10 q 1 7 -4 9 q -1 -5 -4 -6 z", "#4a4a52", None)
    out += bill
    out += path("M 4 -92 q 12 -6 24 -2", None, INK, 3)
    out += eyes_and_cheek(m, [(10, -86, 0.8), (25, -86, 0.9)], (28, -74), 3.5)
    return out


def bluebird(m):
    """The little bluebird: round and plump, sitting upright, its short tail cocked up behind."""
    col, wing, belly = "#4aa8f0", "#2f86d0", "#ffb27a"
    out = path("M -6 -12 l -2 12 l -6 0 M -8 0 l 6 0", None, "#f39a2a", 4) + \
        path("M 8 -12 l 2 12 l -6 0 M 10 0 l 6 0", None, "#f39a2a", 4)
    out += path("M -20 -28 q -26 -14 -30 -34 q 14 0 34 18 z", wing)
    out += circle(0, -40, 29, col) + ellipse(8, -30, 18, 17, belly, None)
    out += path("M -24 -52 q 4 -14 22 -10 q 8 18 -6 34 q -16 0 -16 -24 z", wing)
    out += circle(12, -72, 20, col)
    out += poly([(30, -78), (44, -72), (30, -67)], "#ffb02e")
    out += eyes_and_cheek(m, [(7, -76, 0.8), (21, -77, 0.9)], (24, -64), 3.5)
    return out


def owl(m):
    col, light = "#a8764a", "#f3dcb4"
    out = path("M -12 -10 l -2 10 M -4 -10 l 0 10 M 10 -10 l 0 10 M 18 -10 l 2 10", None, "#f39a2a", 4)
    out += ellipse(4, -50, 36, 44, col) + ellipse(4, -34, 24, 26, light, None)
    out += path("M -30 -62 q -12 24 2 46 q 10 -24 -2 -46 z", "#8a5a34") + \
        path("M 38 -62 q 12 24 -2 46 q -10 -24 2 -46 z", "#8a5a34")
    out += poly([(-24, -92), (-20, -112), (-8, -94)], col) + poly([(32, -92), (28, -112), (16, -94)], col)
    out += ellipse(-6, -80, 15, 15, "#fff3dc") + ellipse(14, -80, 15, 15, "#fff3dc")
    out += eye(-6, -80, m, 1.25, (1.0, 0.5)) + eye(14, -80, m, 1.25, (1.0, 0.5))
    out += poly([(0, -72), (8, -72), (4, -62)], "#ffb02e")
    return out


# ---------------------------------------------------------------------------------------------

ANIMALS = {
    "Bee": bee, "Bobcat": bobcat, "Meow": meow, "Cat": cat, "Chick": chick, "Monkey": monkey, "Cow": cow,
    "Cricket": cricket, "Craw": crow, "Dog": dog, "AnimalDonkey": donkey, "AnimalElephant": elephant,
    "AnimalFrog": frog, "HorseRun": horserun, "AnimalOwl": owl, "Pig": pig, "AnimalSnake": snake,
    "Seagull": seagull, "Seal": seal, "Wolf": wolf, "Tiger": tiger, "AnimalBird": bluebird, "Duck": duck,
    "Eagle": eagle, "AnimalHorse": horse, "AnimalSheep": sheep, "Hen": hen, "Goose": goose,
}

BUBBLE_DEFS = ('<radialGradient id="bubbleFill" cx="0.42" cy="0.38" r="0.62">'
               '<stop offset="0" stop-color="#ffffff" stop-opacity="0.06"/>'
               '<stop offset="0.75" stop-color="#e4f6ff" stop-opacity="0.22"/>'
               '<stop offset="1" stop-color="#bfe6fb" stop-opacity="0.4"/></radialGradient>')


def bubble():
    ring = ('<circle cx="0" cy="0" r="74" fill="url(#bubbleFill)" stroke="#8fcaf0" stroke-width="4"/>'
            '<path d="M -50 -30 q 12 -30 44 -38" fill="none" stroke="#ffffff" stroke-width="8" '
            'stroke-linecap="round" opacity="0.9"/>'
            '<circle cx="-56" cy="-6" r="4" fill="#ffffff" opacity="0.9"/>')
    outer = group('<circle cx="0" cy="0" r="86" fill="none" stroke="#ffd23a" stroke-width="5"/>'
                  '<circle cx="0" cy="0" r="86" fill="none" stroke="#ffffff" stroke-width="2" '
                  'stroke-dasharray="10 14" opacity="0.9"/>', "clip_outer")
    return group(ring + outer, "clip_bubble", "translate(0 -62)")


# Animals that would reach past the bubble are drawn a little smaller (about the ground point).
FIT = {"HorseRun": 0.86, "AnimalElephant": 0.9, "Cricket": 0.9, "AnimalDonkey": 0.95, "Wolf": 0.95, "Bobcat": 0.95}


# How tall each animal stands, ears and horns half counted: the landing box that the next
# member of the tower lands on.
HEIGHT = {"Bee": 84, "Chick": 86, "AnimalFrog": 82, "AnimalSnake": 96, "Craw": 94, "Tiger": 100,
          "AnimalHorse": 108, "Cat": 102, "Meow": 102, "Cow": 104, "AnimalElephant": 94, "Pig": 100,
          "AnimalSheep": 96, "Seal": 86, "AnimalOwl": 106, "Monkey": 104, "Dog": 100, "AnimalDonkey": 110,
          "HorseRun": 98, "Wolf": 104, "Bobcat": 104, "Cricket": 80, "Seagull": 94, "Duck": 94,
          "AnimalBird": 90, "Eagle": 96, "Hen": 100, "Goose": 106}


def skin(name):
    from kit import document
    fit = FIT.get(name)
    draw = ANIMALS[name] if not fit else (lambda mood: group(ANIMALS[name](mood), transform="scale(%s)" % fit))
    h = HEIGHT[name]
    body = "  " + group('<rect x="-56" y="-%d" width="112" height="%d" fill="#000000" fill-opacity="0"/>' % (h, h),
                        "clip_hit") + "\n"
    looks = [("clip_normal", "open"), ("clip_stack", "happy"), ("clip_select", "open"), ("clip_float", "open"),
             ("clip_drop", "wide")]
    for gid, mood in looks:
        t = "rotate(-14 0 -50)" if gid == "clip_drop" else None
        body += "  " + group(draw(mood), gid, t) + "\n"
    body += "  " + bubble()
    return document((-90, -150, 180, 160), body, "%s: every look of the animal and its bubble." % name,
                    defs=BUBBLE_DEFS)
