#!/usr/bin/python3
"""Scan reflectance profile parameters computed a second time, apart from the
core, from the definitions of ISO/IEC 15416 and the reference decode
algorithms of the symbology standards.

Input: one card file (written by the conformance test) of lines
    symbology <n>                 the core's symbology number (0 EAN/UPC .. 8 PDF417)
    scale <zero> <span>           reflectance of 0 % and the span to 100 %
    modules <w> <w> ...           the symbol's element widths in modules, first a bar
    samples <v> <v> ...           the analysed profile, in reading order

Output: "name value" lines (reflectances as fractions of full scale, widths
of the quiet zones in modules), then one "char_decodability" line.

The definitions used, as the standards give them:
- Rmax and Rmin: the highest and the lowest reflectance of the profile.
- Symbol contrast SC = Rmax - Rmin; global threshold GT = Rmin + SC / 2.
- Elements: the runs of the profile on either side of GT; the first and the
  last are the quiet zones.
- Edge contrast of two neighbouring elements: Rs - Rb, the space's highest
  reflectance less the bar's lowest; ECmin the smallest; modulation
  MOD = ECmin / SC.
- Element reflectance non-uniformity: inside one element, the highest peak
  less the lowest valley (for a bar: the highest inner peak less Rb; for a
  space: Rs less the lowest inner valley); defects = the largest ERN / SC.
- Element edges: where the profile crosses the level midway between Rs and
  Rb of the two elements it separates.
- Decodability: each symbology's reference decode on those widths.
  (n, k) symbologies: the edge-to-similar-edge distances e_i of a character
  of S over n modules, thresholds midway between whole modules; a
  character's decodability is K / (S / 2n), K the smallest distance of an
  e_i from its thresholds. Two-width symbologies: with a reference threshold
  RT per character, Z the symbol's mean narrow width and N its wide/narrow
  ratio, the smaller of (RT - widest narrow) / (RT - Z) and
  (narrowest wide - RT) / (N Z - RT).
"""

import sys

EAN, C39, ITF, CBAR, C128, RSS, MSI, C93, PDF417 = range(9)


def read_card(path):
    card = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            card[words[0]] = words[1:]
    return {
        "symbology": int(card["symbology"][0]),
        "zero": float(card["scale"][0]),
        "span": float(card["scale"][1]),
        "modules": [int(w) for w in card["modules"]],
        "samples": [float(v) for v in card["samples"]],
    }


# ---------------------------------------------------------------------------
# Profile


def split_elements(r, gt):
    """Runs of samples below (bar) or at/above (space) the global threshold:
    a list of [first, end, dark]."""
    runs = []
    for i, v in enumerate(r):
        dark = v < gt
        if runs and runs[-1][2] == dark:
            runs[-1][1] = i + 1
        else:
            runs.append([i, i + 1, dark])
    return runs


def inner_turns(values):
    """Turning points strictly inside a run, plateaus counted once:
    (value, +1 peak / -1 valley)."""
    turns = []
    direction = 0
    for i in range(1, len(values)):
        step = values[i] - values[i - 1]
        if step == 0:
            continue
        new = 1 if step > 0 else -1
        if direction and new != direction:
            turns.append((values[i - 1], 1 if direction > 0 else -1))
        direction = new
    return turns


def non_uniformity(values, dark):
    """Highest peak less lowest valley inside one element, the element's own
    extreme counting as its valley (bar) or peak (space)."""
    turns = inner_turns(values)
    if dark:
        peaks = [v for v, kind in turns if kind > 0]
        return max(peaks) - min(values) if peaks else 0.0
    valleys = [v for v, kind in turns if kind < 0]
    return max(values) - min(valleys) if valleys else 0.0


def crossing(r, lo, hi, level):
    """First crossing of level between samples lo and hi (linear)."""
    for i in range(lo + 1, hi + 1):
        a, b = r[i - 1], r[i]
        if (a < level) != (b < level):
            return (i - 1) + (level - a) / (b - a)
    return None


def profile_parameters(r):
    rmin, rmax = min(r), max(r)
    sc = rmax - rmin
    gt = rmin + sc / 2
    runs = split_elements(r, gt)
    # Each element's reflectance extreme and where it lies.
    extremes = []
    for first, end, dark in runs:
        values = r[first:end]
        value = min(values) if dark else max(values)
        at = first + values.index(value)
        extremes.append((value, at, dark))
    ec = [abs(extremes[i][0] - extremes[i - 1][0]) for i in range(1, len(runs))]
    ern = [non_uniformity(r[first:end], dark) for first, end, dark in runs]
    # Edges midway between the neighbouring extremes, between their samples.
    edges = []
    for i in range(1, len(runs)):
        a, b = extremes[i - 1][1], extremes[i][1]
        level = (extremes[i - 1][0] + extremes[i][0]) / 2
        x = crossing(r, a, b, level)
        edges.append(x if x is not None else float(runs[i][0]))
    return {
        "rmin": rmin, "rmax": rmax, "sc": sc, "gt": gt,
        "runs": runs, "ec": ec, "ern": ern, "edges": edges,
    }


# ---------------------------------------------------------------------------
# Reference decodes


def nk_decodability(widths, n):
    """Edge-to-similar-edge decodability of one character of n modules."""
    if sum(widths) <= 0:
        return 0.0
    return min(edge_decodability(widths, n, i) for i in range(len(widths) - 1))


class TwoWidth:
    """Two-width reference decode: characters with their reference thresholds
    first, then the symbol's Z and N, then each character's margins."""

    def __init__(self):
        self.chars = []   # (widths, nominal wide flags, thresholds per element)

    def add(self, widths, wide, thresholds):
        self.chars.append((widths, wide, thresholds))

    def decodability(self):
        narrow = [w for ws, wide, _ in self.chars for w, f in zip(ws, wide) if not f]
        wides = [w for ws, wide, _ in self.chars for w, f in zip(ws, wide) if f]
        z = sum(narrow) / len(narrow)
        ratio = (sum(wides) / len(wides)) / z if wides else 0.0
        values = []
        for ws, wide, rts in self.chars:
            v = 1.0
            for w, f, rt in zip(ws, wide, rts):
                if f != (w > rt):
                    v = 0.0   # the reference decode reads another character
                    break
                if f:
                    v = min(v, (w - rt) / (ratio * z - rt))
                else:
                    v = min(v, (rt - w) / (rt - z))
            values.append(max(min(v, 1.0), 0.0))
        return values


def code39(w, m):
    # ISO/IEC 16388: RT = S / 8 over the nine elements of a character.
    t = TwoWidth()
    for c in range(0, len(w), 10):
        ws, ms = w[c:c + 9], m[c:c + 9]
        rt = sum(ws) / 8
        t.add(ws, [x > 1 for x in ms], [rt] * 9)
    return t.decodability()


def itf(w, m):
    # ISO/IEC 16390: the bars of a pair encode one digit and its spaces the
    # next, RT = 7 S / 64 over the pair's ten elements. Start and stop are
    # framed by the pairs and not counted here.
    t = TwoWidth()
    for c in range(4, len(w) - 3, 10):
        ws, ms = w[c:c + 10], m[c:c + 10]
        rt = 7 * sum(ws) / 64
        t.add(ws, [x > 1 for x in ms], [rt] * 10)
    return t.decodability()


def codabar(w, m):
    # The Codabar reference decode: bars against the threshold midway
    # between the character's widest and narrowest bar, spaces likewise when
    # the character has a wide space; a character of three wide bars has
    # only narrow spaces, which are held against the bars' threshold.
    t = TwoWidth()
    for c in range(0, len(w), 8):
        ws, ms = w[c:c + 7], m[c:c + 7]
        bars, spaces = ws[0::2], ws[1::2]
        bar_rt = (max(bars) + min(bars)) / 2
        wide_bars = sum(1 for x in ms[0::2] if x > 1)
        space_rt = bar_rt if wide_bars == 3 else (max(spaces) + min(spaces)) / 2
        t.add(ws, [x > 1 for x in ms], [bar_rt if i % 2 == 0 else space_rt for i in range(7)])
    return t.decodability()


def msi(w, m):
    # MSI: a digit is four bar-space pairs of one narrow and one wide element,
    # RT = S / 8 over its eight elements (midway at any ratio); the start
    # (wide bar, narrow space) RT = S / 2; the stop (narrow bar, wide space,
    # narrow bar) midway between its space and its bars' mean.
    t = TwoWidth()
    t.add(w[0:2], [True, False], [sum(w[0:2]) / 2] * 2)
    c = 2
    while c + 8 <= len(w) - 3:
        ws = w[c:c + 8]
        t.add(ws, [x > 1 for x in m[c:c + 8]], [sum(ws) / 8] * 8)
        c += 8
    ws = w[c:c + 3]
    rt = (ws[1] + (ws[0] + ws[2]) / 2) / 2
    t.add(ws, [False, True, False], [rt] * 3)
    return t.decodability()


def chars_by_modules(w, m, size):
    """Consecutive runs of elements of `size` modules each."""
    out, c = [], 0
    while c < len(m):
        total, k = 0, c
        while k < len(m) and total < size:
            total += m[k]
            k += 1
        out.append((c, k))
        c = k
    return out


def code128(w, m):
    # ISO/IEC 15417: characters of six elements over 11 modules; the stop's
    # seven elements over 13 modules are read as its first six (11 modules)
    # and its last six backwards.
    v = []
    for c in range(0, len(w) - 7, 6):
        v.append(nk_decodability(w[c:c + 6], 11))
    stop = w[-7:]
    v.append(nk_decodability(stop[:6], 11))
    v.append(nk_decodability(stop[1:], 11))
    return v


def code93(w, m):
    # Code 93: characters of six elements over 9 modules; the stop's
    # termination bar is not part of a character.
    return [nk_decodability(w[c:c + 6], 9) for c in range(0, len(w) - 1, 6)]


def ean(w, m):
    # ISO/IEC 15420: EAN-13, guards 3-5-3 elements, digits of four elements
    # over 7 modules decoded from the two edge-to-similar-edge distances
    # T1 = e1, T2 = e2 (the thresholds lie midway between whole modules).
    digits = list(range(3, 27, 4)) + list(range(32, 56, 4))
    return [min(edge_decodability(w[c:c + 4], 7, i) for i in (0, 1)) for c in digits]


def edge_decodability(ws, n, i):
    """The margin of one edge-to-similar-edge distance e_i of a character of
    n modules from its thresholds."""
    module = sum(ws) / n
    e = (ws[i] + ws[i + 1]) / module
    return max((0.5 - abs(e - round(e))) / 0.5, 0.0)


def pdf417(w, m):
    # ISO/IEC 15438: codewords of eight elements over 17 modules; the stop's
    # ninth element (its termination bar) is not part of a codeword.
    return [nk_decodability(w[c:c + 8], 17) for c in range(0, len(w) - 1, 8)]


def databar(w, m):
    # ISO/IEC 24724, GS1 DataBar Omnidirectional from its guard bar: the
    # guard bar (its space lies in the quiet zone), data character (8
    # elements, 16 modules), finder (5 elements, 15 modules), data character
    # (8, 15), data character (8, 15), finder (5, 15), data character
    # (8, 16), the guard bar; a character's decodability is that of its
    # edge-to-similar-edge distances against its own module.
    v = []
    c = 1
    for count, n in ((8, 16), (5, 15), (8, 15), (8, 15), (5, 15), (8, 16)):
        v.append(nk_decodability(w[c:c + count], n))
        c += count
    return v


DECODERS = {EAN: ean, C39: code39, ITF: itf, CBAR: codabar, C128: code128,
            RSS: databar, MSI: msi, C93: code93, PDF417: pdf417}


def main():
    card = read_card(sys.argv[1])
    r = [(v - card["zero"]) / card["span"] for v in card["samples"]]
    p = profile_parameters(r)
    modules = card["modules"]
    runs, edges = p["runs"], p["edges"]
    # A dark border beyond a quiet zone is no element of the symbol.
    first = 1 if runs[0][2] else 0
    last = len(runs) - (2 if runs[-1][2] else 1)
    # The quiet zones run from the border's edge, or from the profile's ends.
    lead_from = edges[0] if first else runs[0][0]
    trail_to = edges[-1] if last < len(runs) - 1 else runs[-1][1] - 1
    runs, edges = runs[first:last + 1], edges[first:last]
    out = {
        "rmin": p["rmin"], "rmax": p["rmax"], "symbol_contrast": p["sc"],
        "global_threshold": p["gt"], "elements": len(runs) - 2,
    }
    ec = p["ec"]
    out["ecmin"] = min(ec) if ec else 0.0
    out["modulation"] = out["ecmin"] / p["sc"] if p["sc"] > 0 else 0.0
    out["defects"] = max(p["ern"]) / p["sc"] if p["sc"] > 0 else 1.0
    char_v = []
    if len(runs) - 2 == len(modules):
        widths = [edges[i + 1] - edges[i] for i in range(len(modules))]
        module = (edges[-1] - edges[0]) / sum(modules)
        out["leading_quiet_zone"] = (edges[0] - lead_from) / module
        out["trailing_quiet_zone"] = (trail_to - edges[-1]) / module
        char_v = DECODERS[card["symbology"]](widths, modules)
        out["decodability"] = min(char_v)
    for name, value in out.items():
        print(f"{name} {value:.6f}" if isinstance(value, float) else f"{name} {value}")
    print("char_decodability " + " ".join(f"{v:.6f}" for v in char_v))


if __name__ == "__main__":
    main()
