"""Writes the drawn clips into the asset pack: python3 tools/art-pack/drawn/draw.py [clips dir]."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import animals  # noqa: E402
import brigo  # noqa: E402
import scenery  # noqa: E402


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "..", "assets", "clips")
    written = 0
    for name in animals.ANIMALS:
        with open(os.path.join(out, name + ".svg"), "w") as f:
            f.write(animals.skin(name))
        written += 1
    drawings = (("BrigoClip", brigo.brigo_clip), ("BrigoScreenClip", brigo.screen_clip),
                ("BrigoGreetingClip", brigo.greeting_clip),
                ("BackGround", scenery.background),
                ("screenBackground", lambda: scenery.screen_background(1024, 768)),
                ("screenBackgroundPortrait", lambda: scenery.screen_background(1024, 1366)))
    for name, make in drawings:
        with open(os.path.join(out, name + ".svg"), "w") as f:
            f.write(make())
        written += 1
    print("wrote %d clips to %s" % (written, os.path.normpath(out)))


if __name__ == "__main__":
    main()
