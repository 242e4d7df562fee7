"""Brigo, the guide: a round blue bird in a red hat, reference point at the bottom centre.
Frame 1 is the whole figure (legs and tail), frame 2 the half figure that stands in its frame.
The hat, eyes and beak each hold a set of poses of which the code shows one."""

from kit import INK, circle, ellipse, rect, path, group, document, blush

BLUE, BLUE_DARK, BELLY = "#3fa0e8", "#2f7fc4", "#e4f5ff"
BEAK, BEAK_DARK, MOUTH, TONGUE = "#ffa928", "#e07e10", "#8a2f2a", "#f06a6a"
HAT, HAT_BAND = "#e0483a", "#ffd23a"

EYE_L, EYE_R, EYE_Y, EYE_R_SIZE = -38, 38, -178, 30


def _eye_pair(draw):
    return draw(EYE_L, -1) + draw(EYE_R, 1)


def open_eye(x, side, pupil=15, dy=4):
    return (ellipse(x, EYE_Y, EYE_R_SIZE - 3, EYE_R_SIZE, "#ffffff") +
            circle(x + 4 * side * 0 + 3, EYE_Y + dy, pupil, INK, None) +
            circle(x - 2, EYE_Y + dy - 6, pupil * 0.38, "#ffffff", None) +
            circle(x + 8, EYE_Y + dy + 5, pupil * 0.15, "#ffffff", None))


def lidded_eye(x, side, lid_drop):
    """An open eye with the upper lid lowered by `lid_drop` of its height."""
    top = EYE_Y - EYE_R_SIZE
    h = EYE_R_SIZE * 2 * lid_drop
    lid = path("M %d %d A %d %d 0 0 1 %d %d L %d %d Q %d %d %d %d Z" % (
        x - EYE_R_SIZE + 3, EYE_Y, EYE_R_SIZE - 3, EYE_R_SIZE, x + EYE_R_SIZE - 3, EYE_Y,
        x + EYE_R_SIZE - 3, top + h, x, top + h + 6, x - EYE_R_SIZE + 3, top + h), BLUE)
    if lid_drop < 0.5:
        lid = path("M %d %d Q %d %d %d %d Q %d %d %d %d Z" % (
            x - EYE_R_SIZE + 4, top + h, x, top - 8, x + EYE_R_SIZE - 4, top + h, x, top + h + 6,
            x - EYE_R_SIZE + 4, top + h), BLUE)
    return open_eye(x, side, 14, 6) + lid


def shut_eye(x, side, happy=False):
    if happy:
        return path("M %d %d Q %d %d %d %d" % (x - 20, EYE_Y + 6, x, EYE_Y - 18, x + 20, EYE_Y + 6), None, INK, 5)
    return path("M %d %d Q %d %d %d %d" % (x - 22, EYE_Y, x, EYE_Y + 14, x + 22, EYE_Y), None, INK, 5)


def brow(x, side, lift=0):
    # lower at the inner end, over the beak: cross, but a cartoon frown rather than a scowl
    outer, inner = x + 26 * side, x - 20 * side
    return path("M %d %d L %d %d" % (outer, EYE_Y - 42 - lift, inner, EYE_Y - 26 - lift), None, INK, 7)


def eyes():
    poses = [
        ("clip_normal", _eye_pair(lambda x, s: open_eye(x, s))),
        ("clip_normalBlink1", _eye_pair(lambda x, s: lidded_eye(x, s, 0.55))),
        ("clip_normalBlink2", _eye_pair(lambda x, s: shut_eye(x, s))),
        ("clip_angry", _eye_pair(lambda x, s: lidded_eye(x, s, 0.3) + brow(x, s))),
        ("clip_angryBlink1", _eye_pair(lambda x, s: lidded_eye(x, s, 0.62) + brow(x, s, -4))),
        ("clip_angryBlink2", _eye_pair(lambda x, s: shut_eye(x, s) + brow(x, s, -4))),
        ("clip_closed", _eye_pair(lambda x, s: shut_eye(x, s, happy=True))),
    ]
    return group("".join(group(body, gid) for gid, body in poses), "clip_eyes")


def beak_pose(opening, wide=1.0):
    """Upper beak fixed; the lower beak drops by `opening`, showing the mouth inside."""
    w = 26 * wide
    top = -150
    upper = path("M %s %d Q 0 %d %s %d Q %s %d 0 %d Q %s %d %s %d Z" % (
        -w, top, top - 14, w, top, w * 0.7, top + 14, top + 26, -w * 0.7, top + 14, -w, top), BEAK)
    upper += path("M %s %d Q 0 %d %s %d" % (-w * 0.55, top - 4, top - 10, w * 0.55, top - 4), None, "#ffd07a", 4)
    if opening <= 0:
        lower = path("M %s %d Q 0 %d %s %d Q %s %d 0 %d Q %s %d %s %d Z" % (
            -w * 0.7, top + 16, top + 22, w * 0.7, top + 16, w * 0.45, top + 30, top + 36, -w * 0.45, top + 30,
            -w * 0.7, top + 16), BEAK_DARK)
        return lower + upper
    y0 = top + 14
    mouth = ellipse(0, y0 + opening / 2 + 4, w * 0.62, opening / 2 + 8, MOUTH)
    mouth += ellipse(0, y0 + opening + 4, w * 0.38, 6 + opening * 0.12, TONGUE, None)
    lower = path("M %s %s Q 0 %s %s %s Q %s %s 0 %s Q %s %s %s %s Z" % (
        -w * 0.72, y0 + opening, y0 + opening + 8, w * 0.72, y0 + opening, w * 0.45, y0 + opening + 16,
        y0 + opening + 22, -w * 0.45, y0 + opening + 16, -w * 0.72, y0 + opening), BEAK_DARK)
    return mouth + lower + upper


def beak():
    poses = [("clip_normal", beak_pose(0)), ("clip_talk1", beak_pose(8)), ("clip_talk2", beak_pose(16)),
             ("clip_talk3", beak_pose(24)), ("clip_talk4", beak_pose(12)),
             ("clip_yell1", beak_pose(34, 1.2)), ("clip_yell2", beak_pose(44, 1.3))]
    return group("".join(group(body, gid) for gid, body in poses), "clip_beak")


def hat_shape():
    out = ellipse(0, -236, 78, 14, HAT)
    out += path("M -46 -238 L -42 -300 Q 0 -312 42 -300 L 46 -238 Q 0 -228 -46 -238 Z", HAT)
    out += path("M -45 -256 Q 0 -246 45 -256 L 44 -270 Q 0 -260 -44 -270 Z", HAT_BAND, None)
    out += path("M 30 -268 Q 64 -300 56 -326 Q 40 -300 30 -268 Z", "#7ad04a")
    out += path("M 32 -272 Q 50 -296 54 -318", None, "#4e9a30", 2.5)
    out += path("M -30 -296 Q -28 -280 -30 -262", None, "#ff8a7a", 5)
    return out


def hat():
    poses = [("clip_normal", None), ("clip_jiggle1", "translate(0 -8) rotate(-9 0 -236)"),
             ("clip_jiggle2", "translate(0 -8) rotate(9 0 -236)")]
    return group("".join(group(hat_shape(), gid, t) for gid, t in poses), "clip_hat")


def body():
    out = path("M -96 -150 Q -142 -110 -104 -64 Q -86 -96 -92 -150 Z", BLUE_DARK)
    out += path("M 96 -150 Q 142 -110 104 -64 Q 86 -96 92 -150 Z", BLUE_DARK)
    out += ellipse(0, -132, 100, 100, BLUE)
    out += ellipse(0, -96, 64, 58, BELLY, None)
    out += path("M -36 -70 q 6 6 12 0 M -6 -62 q 6 6 12 0 M 24 -70 q 6 6 12 0", None, "#b8def5", 3)
    out += blush(-68, -140, 11) + blush(68, -140, 11)
    # flying wings, never shown by the code but kept for the editor
    fly1 = group(path("M -96 -150 Q -170 -220 -130 -110 Z", BLUE_DARK), "clip_fly1", extra='display="none"')
    fly2 = group(path("M 96 -150 Q 170 -220 130 -110 Z", BLUE_DARK), "clip_fly2", extra='display="none"')
    return group(out + fly1 + fly2, "clip_body")


def whole():
    legs = ""
    for x in (-38, 38):
        legs += path("M %d -40 L %d -10" % (x, x), None, INK, 12) + path("M %d -40 L %d -10" % (x, x), None, BEAK, 6)
        legs += path("M %d -8 q -14 2 -22 8 M %d -8 l 0 8 M %d -8 q 14 2 22 8" % (x, x, x), None, INK, 10)
        legs += path("M %d -8 q -14 2 -22 8 M %d -8 l 0 8 M %d -8 q 14 2 22 8" % (x, x, x), None, BEAK, 5)
    tail = path("M -70 -70 Q -120 -60 -118 -30 Q -96 -44 -80 -46 Q -100 -24 -92 -8 Q -70 -34 -56 -52 Z", BLUE_DARK)
    return group(tail + legs, "whole", extra='data-frame="1" data-label="whole"')


def half():
    """The half figure: a hill in front of the body, inside the frame's window, so that the
    guide stands behind it. Drawn last, over the body."""
    hill = ('<path d="M -140 -52 Q 0 -104 140 -48 L 140 -18 Q 140 0 122 0 L -122 0 Q -140 0 -140 -18 Z" '
            'fill="#74bf44"/>'
            '<path d="M -140 -52 Q 0 -104 140 -48" fill="none" stroke="#5a3a22" stroke-width="3" '
            'stroke-linecap="round"/>')
    flowers = ""
    for x, y, c in ((-96, -36, "#ffffff"), (-40, -22, "#ff9ac0"), (30, -40, "#ffd23a"), (92, -24, "#ffffff")):
        flowers += "".join('<circle cx="%d" cy="%d" r="5" fill="%s"/>' % (x + dx, y + dy, c)
                           for dx, dy in ((-5, 0), (5, 0), (0, -5), (0, 5)))
        flowers += '<circle cx="%d" cy="%d" r="3.5" fill="#ffd23a"/>' % (x, y)
    return group(hill + flowers, "half", extra='data-frame="2" data-label="half"')


def brigo_clip():
    body_markup = "\n  ".join([whole(), body(), eyes(), beak(), hat(), half()])
    return document((-130, -330, 260, 330), "  " + body_markup,
                    "The guide character, reference point at the bottom centre. Frame 1 is the whole figure, "
                    "frame 2 the half figure that stands in BrigoScreenClip.")


def screen_clip():
    out = ('<rect x="-152" y="-250" width="312" height="256" rx="26" fill="#5a3a22" opacity="0.18"/>'
           '<rect x="-156" y="-256" width="312" height="256" rx="26" fill="#fff6df" stroke="#5a3a22" stroke-width="3"/>'
           '<rect x="-140" y="-240" width="280" height="240" rx="18" fill="url(#frameSky)"/>'
           '<circle cx="-96" cy="-196" r="16" fill="#fff3a8"/>'
           '<path d="M 60 -200 q 10 -16 26 -8 q 14 -10 24 4 q 12 2 8 12 l -58 0 q -8 -4 0 -8 z" fill="#ffffff"/>'
           '<path d="M -140 -56 Q -40 -104 140 -60 L 140 -18 Q 140 0 122 0 L -122 0 Q -140 0 -140 -18 Z" '
           'fill="#8fd05a"/>'
           '<path d="M -140 -40 Q 20 -80 140 -30 L 140 -18 Q 140 0 122 0 L -122 0 Q -140 0 -140 -18 Z" '
           'fill="#74bf44"/>')
    defs = ('<linearGradient id="frameSky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#8fd0f7"/>'
            '<stop offset="1" stop-color="#d8f1ff"/></linearGradient>')
    return document((-160, -260, 320, 266), "  " + out, "The frame in which the half figure of the guide stands; "
                    "reference point at the bottom centre.", defs=defs)


def greeting_clip():
    """The guide waving hello beside the sign-in panels: the whole figure, eyes open, beak a
    little open, the right wing raised. One picture, no poses; reference point at the bottom
    centre."""
    out = whole().replace(' id="whole" data-frame="1" data-label="whole"', "")
    out += path("M -96 -150 Q -142 -110 -104 -64 Q -86 -96 -92 -150 Z", BLUE_DARK)
    out += path("M 94 -160 Q 150 -190 168 -250 Q 176 -262 166 -266 Q 120 -240 88 -186 Z", BLUE_DARK)
    out += path("M 150 -232 q 6 -10 14 -14 M 140 -220 q 8 -8 16 -10", None, INK, 3)
    out += ellipse(0, -132, 100, 100, BLUE)
    out += ellipse(0, -96, 64, 58, BELLY, None)
    out += path("M -36 -70 q 6 6 12 0 M -6 -62 q 6 6 12 0 M 24 -70 q 6 6 12 0", None, "#b8def5", 3)
    out += blush(-68, -140, 11) + blush(68, -140, 11)
    out += _eye_pair(lambda x, s: open_eye(x, s))
    out += beak_pose(12)
    out += group(hat_shape(), transform="rotate(-6 0 -236)")
    return document((-130, -330, 310, 330), "  " + out, "The guide waving hello on the sign-in screens; "
                    "reference point at the bottom centre.")
