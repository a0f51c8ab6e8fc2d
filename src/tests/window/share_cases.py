"""The share image cases of the window tests: the share card's first render in a fresh web
view through an SVG foreignObject, which WebKit may draw before the card's images are decoded
(a blank image, or one without its icon)."""

from window_support import check, driven, driver_file

PRIVATE_NETWORK = set()


def case_first_render(a):
    r = driven(a.host, driver_file("platform-prelude.js", "window-driver-prelude.js", "share-card.js",
                                   args={"theme": "light"}))
    probe = r["probe"]
    check(probe["ok"], f"the card could not be rendered: {probe}")
    p = probe["value"]
    check(p["width"] == 640, f"the image is twice the card's 320 px: {p}")
    check(p["corner"] == "#f2f1ec", f"the image's background is the light surround: {p}")
    check(p["cardPixels"] > 100_000, f"the card's own background is drawn: {p}")
    check(p["textPixels"] > 300, f"the card's text is drawn: {p}")
    check(p["iconPixels"] > p["iconArea"] // 4, f"the icon is drawn in the first image: {p}")


CASES = {
    "share-card-first-render": case_first_render,
}
