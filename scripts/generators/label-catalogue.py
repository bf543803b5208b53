#!/usr/bin/python3
"""Fills the label wizard's sheet catalogue (exchange/reports/labels/tables)
from the published sheet dimensions in gLabels' template files (Debian's
glabels-data: /usr/share/libglabels-3.0/templates).

    label-catalogue.py [--templates DIR] [--tables DIR] [--check]

The rows already in labels.csv are kept as they stand and in their place
(they are the catalogue's own, some measured by hand); a template that
describes one of them again is compared with it and the differences are
reported. Every other sheet becomes a new row after them, grouped by vendor
in the vendor table's order and sorted by part number. A brand the vendor
table lacks gets a vendor row of its own, placed alphabetically. Lengths are
converted as the catalogue keeps them: millimetres times 56.7, rounded to
the nearest twip, halves to even.

Left out, with a count each: DYMO (its list is the printer's own papers),
continuous rolls and label-printer tapes (one label to a page), CDs (a hole
the table cannot hold), ellipses, sheets with several label shapes or
layouts, Sigel sheets the centring rule would misplace, templates whose
parts or sizes cannot be read, and doubled descriptions of one part.

With --check nothing is written: the exit code says whether the tables are
what the templates give.
"""
import argparse
import collections
import csv
import io
import os
import re
import sys
import xml.etree.ElementTree as ET

TWIPS_PER_MM = 56.7

# Brands of the templates that are vendors of the table already.
KNOWN_BRANDS = {
    "APLI": "2",
    "Herma": "12",
    "Hisago": "22",
    "Mayspies": "58",
    "Memorex": "87",
    "Neato": "77",
    "Sigel": "103",
    "Zweckform": "90",
}
# Avery is three vendors of the table, told apart by the paper.
AVERY_US_PAPERS = {"US-Letter", "US-Legal", "US-Executive"}
AVERY_US, AVERY_A4 = "81", "48"
SIGEL = "103"
SKIPPED_BRANDS = {"Dymo": "DYMO's list is the label printer's own papers"}
FIRST_NEW_VENDOR_ID = 106
GENERATED_FROM = 900000

HEADER = ["VENDORID", "PRODUCTID", "LBNAME", "LBDESCR", "HEIGHT", "WIDTH", "CORNERRADIUS", "BOTTOMMARGIN",
          "RIGHTMARGIN", "LEFTMARGIN", "TOPMARGIN", "PGHEIGHT", "PGWIDTH", "NUMACROSS", "NUMDOWN", "HORIZGAP",
          "VERTGAP", "POSX", "POSY", "CELLHEIGHT", "CELLWIDTH"]
GEOMETRY = HEADER[4:]

UNITS = {"in": 25.4, "mm": 1.0, "cm": 10.0, "pt": 25.4 / 72, "pc": 25.4 / 6, "": 25.4 / 72}
# Twips per unit where the unit is a whole number of twips: an inch is 1440,
# a point 20. Metric lengths go through the catalogue's 56.7 per millimetre.
EXACT_TWIPS = {"in": 1440, "pt": 20, "pc": 240, "": 20}
# The template papers that the paper table names: their size is the table's.
PAPER_FORMATS = {"A3": "A3", "A4": "A4", "A5": "A5", "A6": "A6", "US-Letter": "Letter", "US-Legal": "Legal",
                 "US-Executive": "Executive"}


class Unreadable(Exception):
    pass


def to_mm(text):
    m = re.fullmatch(r"\s*(-?(?:[0-9]+\.?[0-9]*|\.[0-9]+))\s*(in|mm|cm|pt|pc)?\s*", text or "")
    if not m:
        raise Unreadable("length %r" % text)
    return float(m.group(1)) * UNITS[m.group(2) or ""]


def twips(mm):
    # Python's round() takes halves to even, as the catalogue does.
    return int(round(round(mm * TWIPS_PER_MM, 6)))


def to_twips(text):
    m = re.fullmatch(r"\s*(-?(?:[0-9]+\.?[0-9]*|\.[0-9]+))\s*(in|mm|cm|pt|pc)?\s*", text or "")
    if not m:
        raise Unreadable("length %r" % text)
    unit = m.group(2) or ""
    if unit in EXACT_TWIPS:
        return int(round(round(float(m.group(1)) * EXACT_TWIPS[unit], 6)))
    return twips(float(m.group(1)) * UNITS[unit])


def natural_key(text):
    return [(0, int(p), "") if p.isdigit() else (1, 0, p.lower()) for p in re.split(r"(\d+)", text) if p]


def ascii_text(text):
    # The catalogue's text is 8-bit; descriptions keep to ASCII.
    out = text.replace("\u00d7", "x").replace("\u2013", "-").replace("\u00b5", "u")
    return out.encode("ascii", "replace").decode().replace("?", "")


def read_papers(folder):
    papers = {}
    path = os.path.join(folder, "paper-sizes.xml")
    if os.path.exists(path):
        for p in ET.parse(path).getroot().iter("Paper-size"):
            try:
                papers[p.get("id")] = (to_mm(p.get("width")), to_mm(p.get("height")))
            except Unreadable:
                pass
    return papers


def read_table(path):
    with open(path, newline="", encoding="latin-1") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def write_table(path, header, rows, final_line_end=True):
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\r\n", quoting=csv.QUOTE_MINIMAL)
    w.writerow(header)
    for r in rows:
        w.writerow(r)
    text = out.getvalue()
    if not final_line_end:
        text = text[:-2]
    with open(path, "w", newline="", encoding="latin-1") as f:
        f.write(text)


class Catalogue:
    def __init__(self, tables):
        self.tables = tables
        self.vendor_header, self.vendors = read_table(os.path.join(tables, "vendors.csv"))
        self.label_header, self.labels = read_table(os.path.join(tables, "labels.csv"))
        _, formats = read_table(os.path.join(tables, "formats.csv"))
        self.formats = {(int(r[2]), int(r[1])) for r in formats}  # (width, height)
        self.format_sizes = {r[0]: (int(r[2]), int(r[1])) for r in formats}
        # The rows of the catalogue's own: the first ones, up to the first
        # generated one (a product id above the vendor's hand-kept range).
        self.known = [r for r in self.labels if not self.generated(r)]
        self.skipped = collections.Counter()
        # Named papers of the templates that the paper table does not know
        # (their sheets show as "Custom"): reported, not skipped.
        self.custom_papers = collections.Counter()
        self.differences = []

    @staticmethod
    def generated(row):
        # Made by this generator: product ids from vendor id + 900000 on.
        suffix = row[1][len(row[0]):] if len(row) > 1 else ""
        return suffix.isdigit() and int(suffix) >= GENERATED_FROM

    def vendor_id(self, brand, paper):
        if brand == "Avery":
            return AVERY_US if paper in AVERY_US_PAPERS else AVERY_A4
        if brand in KNOWN_BRANDS:
            return KNOWN_BRANDS[brand]
        for vid, name in self.vendors:
            if name.lower() == brand.lower():
                return vid
        used = {int(v[0]) for v in self.vendors}
        vid = max([FIRST_NEW_VENDOR_ID - 1] + list(used)) + 1
        self.vendors.append([str(vid), brand])
        return str(vid)

    def prepare_vendors(self, brands):
        # New brands get their ids in alphabetical order, so that a run on
        # the same templates always gives the same ids.
        for brand in sorted(brands, key=str.lower):
            if brand != "Avery" and brand not in KNOWN_BRANDS and brand not in SKIPPED_BRANDS:
                self.vendor_id(brand, "")


def sheet_rows(root, papers, catalogue):
    """(brand, part, paper, row fields) of every usable template of one file."""
    templates = {}
    order = []
    for t in root.iter("Template"):
        key = (t.get("brand") or "", t.get("part") or "")
        if not key[0] or not key[1]:
            catalogue.skipped["templates without brand or part"] += 1
            continue
        if key in templates:
            catalogue.skipped["doubled descriptions of one part (merged)"] += 1
            continue
        templates[key] = t
        order.append(key)
    for key in order:
        t = templates[key]
        base = t
        seen = set()
        while base.get("equiv"):
            target = (key[0], base.get("equiv"))
            if target in seen or target not in templates:
                base = None
                break
            seen.add(target)
            base = templates[target]
        if base is None:
            catalogue.skipped["parts equal to a part that is not described"] += 1
            continue
        yield key[0], key[1], base


def row_of(brand, part, t, papers, catalogue):
    if brand in SKIPPED_BRANDS:
        catalogue.skipped[SKIPPED_BRANDS[brand]] += 1
        return None
    size = t.get("size") or ""
    try:
        if size in PAPER_FORMATS and PAPER_FORMATS[size] in catalogue.format_sizes:
            PW, PH = catalogue.format_sizes[PAPER_FORMATS[size]]
        elif size in papers:
            PW, PH = (to_twips(v) for v in papers[size])
        else:
            if t.get("width") is None or t.get("height") is None:
                catalogue.skipped["continuous rolls (no page length)"] += 1
                return None
            PW, PH = to_twips(t.get("width")), to_twips(t.get("height"))
        shapes = [c for c in t if c.tag.startswith("Label-")]
        if len(shapes) != 1:
            catalogue.skipped["sheets with several label shapes"] += 1
            return None
        shape = shapes[0]
        if shape.tag == "Label-rectangle":
            W, H = to_twips(shape.get("width")), to_twips(shape.get("height"))
            R = to_twips(shape.get("round") or "0")
            w_text, h_text = shape.get("width"), shape.get("height")
        elif shape.tag == "Label-round":
            R = to_twips(shape.get("radius"))
            W = H = 2 * R
            w_text = h_text = None
        elif shape.tag == "Label-cd":
            catalogue.skipped["CDs (the table cannot hold the hole)"] += 1
            return None
        else:
            catalogue.skipped["ellipses and other shapes"] += 1
            return None
        layouts = shape.findall("Layout")
        if len(layouts) != 1:
            catalogue.skipped["sheets with several layouts"] += 1
            return None
        lay = layouts[0]
        nx, ny = int(lay.get("nx")), int(lay.get("ny"))
        X0, Y0 = to_twips(lay.get("x0") or "0"), to_twips(lay.get("y0") or "0")
        DX = to_twips(lay.get("dx")) if lay.get("dx") else W
        DY = to_twips(lay.get("dy")) if lay.get("dy") else H
        w_mm = to_mm(w_text) if w_text else 2 * to_mm(shape.get("radius"))
        h_mm = to_mm(h_text) if h_text else w_mm
    except (Unreadable, TypeError, ValueError):
        catalogue.skipped["templates whose sizes cannot be read"] += 1
        return None
    if nx < 1 or ny < 1 or W <= 0 or H <= 0:
        catalogue.skipped["templates whose sizes cannot be read"] += 1
        return None
    if nx == 1 and ny == 1 and abs(W - PW) <= 28 and abs(H - PH) <= 28:
        catalogue.skipped["label-printer tapes (one label to a page)"] += 1
        return None
    HG, VG = DX - W, DY - H
    right = PW - (X0 + (nx - 1) * (W + HG) + W)
    bottom = PH - (Y0 + (ny - 1) * (H + VG) + H)
    if X0 < 0 or Y0 < 0 or right < -1 or bottom < -1 or HG < 0 or VG < 0:
        catalogue.skipped["sheets whose labels leave the page"] += 1
        return None
    description = ascii_text(t.get("_description") or t.get("description") or "Labels")
    description = "%s %s x %s mm" % (description, fmt_mm(w_mm), fmt_mm(h_mm))
    fields = {"LBNAME": ascii_text(part), "LBDESCR": description, "HEIGHT": H, "WIDTH": W, "CORNERRADIUS": R,
              "BOTTOMMARGIN": max(bottom, 0), "RIGHTMARGIN": max(right, 0), "LEFTMARGIN": X0, "TOPMARGIN": Y0,
              "PGHEIGHT": PH, "PGWIDTH": PW, "NUMACROSS": nx, "NUMDOWN": ny, "HORIZGAP": HG, "VERTGAP": VG,
              "POSX": X0, "POSY": Y0, "CELLHEIGHT": H, "CELLWIDTH": W}
    return size, fields


def fmt_mm(mm):
    text = "%.1f" % mm
    return text[:-2] if text.endswith(".0") else text


def sigel_misplaced(f):
    # The program centres Sigel sheets, gaps not counted.
    left = max((f["PGWIDTH"] - f["WIDTH"] * f["NUMACROSS"]) // 2, 0)
    top = max((f["PGHEIGHT"] - f["HEIGHT"] * f["NUMDOWN"]) // 2, 0)
    return abs(left - f["POSX"]) > 6 or abs(top - f["POSY"]) > 6 or f["HORIZGAP"] or f["VERTGAP"]


def build(templates, tables):
    catalogue = Catalogue(tables)
    papers = read_papers(templates)
    by_vendor = collections.defaultdict(dict)
    known_names = {(r[0], r[2].strip().lower()) for r in catalogue.known}
    known_by_name = {(r[0], r[2].strip().lower()): r for r in catalogue.known}
    files = sorted(f for f in os.listdir(templates) if f.endswith("-templates.xml"))
    brands = set()
    for name in files:
        try:
            brands.update(t.get("brand") for t in ET.parse(os.path.join(templates, name)).getroot().iter("Template")
                          if t.get("brand"))
        except ET.ParseError:
            pass
    catalogue.prepare_vendors(brands)
    for name in files:
        try:
            root = ET.parse(os.path.join(templates, name)).getroot()
        except ET.ParseError:
            catalogue.skipped["template files that cannot be read"] += 1
            continue
        for brand, part, t in sheet_rows(root, papers, catalogue):
            made = row_of(brand, part, t, papers, catalogue)
            if not made:
                continue
            size, fields = made
            vid = catalogue.vendor_id(brand, size)
            if vid == SIGEL and sigel_misplaced(fields):
                catalogue.skipped["Sigel sheets the centring rule would misplace"] += 1
                continue
            key = (vid, fields["LBNAME"].strip().lower())
            if key in known_names:
                mine = known_by_name[key]
                diff = [c for c in GEOMETRY if str(fields[c]) != (mine[HEADER.index(c)] if HEADER.index(c) < len(mine) else "")]
                if diff:
                    catalogue.differences.append("%s %s: %s" % (
                        vid, fields["LBNAME"], ", ".join("%s %s here, %s in the templates" % (
                            c, mine[HEADER.index(c)] if HEADER.index(c) < len(mine) else "(none)", fields[c]) for c in diff)))
                catalogue.skipped["sheets the catalogue holds already (kept as they stand)"] += 1
                continue
            if key[1] in by_vendor[vid]:
                catalogue.skipped["doubled descriptions of one part (merged)"] += 1
                continue
            if size in papers and (fields["PGWIDTH"], fields["PGHEIGHT"]) not in catalogue.formats:
                catalogue.custom_papers[size] += 1
            by_vendor[vid][key[1]] = fields
    # Vendors: the table's own in their order, new ones placed alphabetically.
    own = [v for v in catalogue.vendors if int(v[0]) < FIRST_NEW_VENDOR_ID]
    added = [v for v in catalogue.vendors if int(v[0]) >= FIRST_NEW_VENDOR_ID and v[0] in by_vendor]
    vendors = list(own)
    for v in sorted(added, key=lambda v: v[1].lower()):
        at = next((i for i, o in enumerate(vendors) if o[1].lower() > v[1].lower()), len(vendors))
        vendors.insert(at, v)
    rows = [r for r in catalogue.known]
    for vid, _ in vendors:
        used = [int(r[1][len(vid):]) for r in catalogue.known if r[0] == vid]
        next_id = GENERATED_FROM
        for lbname in sorted(by_vendor.get(vid, {}), key=natural_key):
            f = by_vendor[vid][lbname]
            while int(str(next_id)) in used:
                next_id += 1
            rows.append([vid, "%s%06d" % (vid, next_id)] + [str(f[c]) for c in HEADER[2:]])
            next_id += 1
    return catalogue, vendors, rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--templates", default="/usr/share/libglabels-3.0/templates")
    ap.add_argument("--tables", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                      "exchange", "reports", "labels", "tables"))
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    if not os.path.isdir(a.templates):
        sys.exit("label-catalogue: no template folder %s (install glabels-data)" % a.templates)
    catalogue, vendors, rows = build(a.templates, a.tables)
    counts = collections.Counter(r[0] for r in rows)
    names = {v[0]: v[1] for v in vendors}
    print("label-catalogue: %d rows (%d kept, %d new), %d vendors" % (
        len(rows), len(catalogue.known), len(rows) - len(catalogue.known), len(vendors)))
    for vid, n in sorted(counts.items(), key=lambda kv: names.get(kv[0], "").lower()):
        print("  %-28s %5d" % (names.get(vid, vid), n))
    for what, n in sorted(catalogue.skipped.items()):
        if n:
            print("  skipped: %s: %d" % (what, n))
    for paper, n in sorted(catalogue.custom_papers.items()):
        print("  paper the paper table lacks (shown as Custom): %s: %d sheets" % (paper, n))
    for d in catalogue.differences:
        print("  differs: " + d)
    if a.check:
        _, old_vendors = read_table(os.path.join(a.tables, "vendors.csv"))
        _, old_rows = read_table(os.path.join(a.tables, "labels.csv"))
        same = old_vendors == vendors and old_rows == rows
        print("label-catalogue: the tables are %s" % ("current" if same else "NOT what the templates give"))
        sys.exit(0 if same else 1)
    # The vendor names quoted, as the table has always had them.
    with open(os.path.join(a.tables, "vendors.csv"), "w", newline="", encoding="latin-1") as f:
        f.write(",".join(catalogue.vendor_header) + "\r\n")
        for vid, name in vendors:
            f.write('%s,"%s"\r\n' % (vid, name.replace('"', '""')))
    write_table(os.path.join(a.tables, "labels.csv"), catalogue.label_header, rows, final_line_end=False)


if __name__ == "__main__":
    main()
