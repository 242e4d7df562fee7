"""Small drawing kit shared by the drawn clips: one outline colour and width, flat fills,
big friendly eyes. Every function returns SVG markup as a string."""

INK = "#5a3a22"      # dark warm brown of every outline
LINE = 3             # outline width in design units
BLUSH = "#ff9a8a"


def _n(v):
    return ("%.1f" % v).rstrip("0").rstrip(".")


def attrs(fill=None, stroke=INK, width=LINE, extra=""):
    a = []
    a.append('fill="%s"' % (fill if fill else "none"))
    if stroke:
        a.append('stroke="%s" stroke-width="%s" stroke-linejoin="round" stroke-linecap="round"' % (stroke, _n(width)))
    if extra:
        a.append(extra)
    return " ".join(a)


def circle(cx, cy, r, fill=None, stroke=INK, width=LINE, extra=""):
    return '<circle cx="%s" cy="%s" r="%s" %s/>' % (_n(cx), _n(cy), _n(r), attrs(fill, stroke, width, extra))


def ellipse(cx, cy, rx, ry, fill=None, stroke=INK, width=LINE, rot=0, extra=""):
    t = ' transform="rotate(%s %s %s)"' % (_n(rot), _n(cx), _n(cy)) if rot else ""
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" %s%s/>' % (
        _n(cx), _n(cy), _n(rx), _n(ry), attrs(fill, stroke, width, extra), t)


def rect(x, y, w, h, r=0, fill=None, stroke=INK, width=LINE, rot=0, about=None, extra=""):
    t = ""
    if rot:
        ax, ay = about if about else (x + w / 2, y + h / 2)
        t = ' transform="rotate(%s %s %s)"' % (_n(rot), _n(ax), _n(ay))
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" %s%s/>' % (
        _n(x), _n(y), _n(w), _n(h), _n(r), attrs(fill, stroke, width, extra), t)


def path(d, fill=None, stroke=INK, width=LINE, extra=""):
    return '<path d="%s" %s/>' % (d, attrs(fill, stroke, width, extra))


def poly(points, fill=None, stroke=INK, width=LINE):
    pts = " ".join("%s,%s" % (_n(x), _n(y)) for x, y in points)
    return '<polygon points="%s" %s/>' % (pts, attrs(fill, stroke, width))


def group(body, gid=None, transform=None, extra=""):
    a = ""
    if gid:
        a += ' id="%s"' % gid
    if transform:
        a += ' transform="%s"' % transform
    if extra:
        a += " " + extra
    return "<g%s>%s</g>" % (a, body)


def leg(x, top, bottom, w, fill, hoof=None, rot=0):
    """A stubby rounded leg from `top` down to `bottom`, optionally with a hoof."""
    h = bottom - top
    out = rect(x - w / 2, top, w, h, w / 2.2, fill, rot=rot, about=(x, top))
    if hoof:
        out += rect(x - w / 2, bottom - 7, w, 7, 3, hoof, rot=rot, about=(x, top))
    return out


def eye(cx, cy, mood, size=1.0, look=(1.5, 0.5), halo=False):
    """One big friendly eye. mood: open, happy (closed arc), wide (surprised). A halo keeps a
    closed eye readable on a dark face."""
    r = 8.5 * size
    if mood == "happy":
        d = "M %s %s q %s %s %s 0" % (_n(cx - r), _n(cy + 1), _n(r), _n(-r * 1.3), _n(2 * r))
        under = path(d, None, "#ffffff", LINE + 5, 'opacity="0.75"') if halo else ""
        return under + path(d, None, INK, LINE + 0.5)
    if mood == "wide":
        return (ellipse(cx, cy, r * 1.1, r * 1.25, "#ffffff") +
                circle(cx, cy, r * 0.38, INK, None) +
                circle(cx - r * 0.15, cy - r * 0.2, r * 0.14, "#ffffff", None))
    lx, ly = look
    return (ellipse(cx, cy, r, r * 1.12, "#ffffff") +
            circle(cx + lx * size, cy + ly * size, r * 0.62, INK, None) +
            circle(cx + lx * size - r * 0.25, cy + ly * size - r * 0.3, r * 0.24, "#ffffff", None))


def eyes(pairs, mood, size=1.0, halo=False):
    return "".join(eye(x, y, mood, size * s, halo=halo) for x, y, s in pairs)


def smile(cx, cy, w, mood, open_mouth=False):
    if mood == "wide":
        return ellipse(cx, cy + 2, w * 0.35, w * 0.45, "#8a3b2a", INK, LINE - 0.5)
    if open_mouth:
        return path("M %s %s q %s %s %s 0 z" % (_n(cx - w / 2), _n(cy), _n(w / 2), _n(w * 0.9), _n(w)),
                    "#c0504a", INK, LINE - 0.5)
    return path("M %s %s q %s %s %s 0" % (_n(cx - w / 2), _n(cy), _n(w / 2), _n(w * 0.55), _n(w)), None, INK, LINE - 0.5)


def blush(cx, cy, r=5):
    return ellipse(cx, cy, r * 1.3, r * 0.8, BLUSH, None, extra='opacity="0.55"')


def document(view, body, comment=None, width=None, height=None, defs=""):
    vx, vy, vw, vh = view
    size = ' width="%s" height="%s"' % (_n(width if width else vw), _n(height if height else vh))
    head = '<?xml version="1.0" encoding="UTF-8"?>\n'
    if comment:
        head += "<!-- %s -->\n" % comment
    d = "<defs>%s</defs>\n" % defs if defs else ""
    return (head + '<svg xmlns="http://www.w3.org/2000/svg"%s viewBox="%s %s %s %s">\n%s%s\n</svg>\n' %
            (size, _n(vx), _n(vy), _n(vw), _n(vh), d, body))
