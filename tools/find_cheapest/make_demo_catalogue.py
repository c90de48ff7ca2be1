#!/usr/bin/env python3
"""Writes the demonstration's marketplace and wanted list.

    tools/find_cheapest/make_demo_catalogue.py

writes demo-catalogue.txt (the catalogue that tools/fake-marketplace serves)
and demo-wanted-list.xml (a BrickLink wanted list) beside this script. The
output depends on nothing but this script: a fixed seed drives every choice,
so running it again gives the same files (they are committed; rerun it only
after changing it).

The marketplace: a few dozen wanted parts in common colours, a set and a
minifigure, and a couple of hundred stores in many countries on every
continent. Large stores offer most items, small ones a few; quantities are
often below the wanted quantity, so a buyer needs several stores, and prices
vary per store around each item's own price, so that the combinations differ
in cost. Some small stores sell only what a larger store sells cheaper and in
full, which the search prunes; a few lots do not ship to the buyer.
"""

import os
import random

SEED = 2026

COLORS = [
    (1, "FFFFFF", "White"),
    (2, "E4CD9E", "Tan"),
    (3, "F2CD37", "Yellow"),
    (5, "C91A09", "Red"),
    (6, "237841", "Green"),
    (7, "0055BF", "Blue"),
    (11, "05131D", "Black"),
    (85, "6C6E68", "Dark Bluish Gray"),
    (86, "A0A5A9", "Light Bluish Gray"),
    (88, "582A12", "Reddish Brown"),
]

# (type, number, name, typical unit price)
PARTS = [
    ("3001", "Brick 2 x 4", 0.14),
    ("3003", "Brick 2 x 2", 0.09),
    ("3004", "Brick 1 x 2", 0.06),
    ("3010", "Brick 1 x 4", 0.10),
    ("3020", "Plate 2 x 4", 0.08),
    ("3022", "Plate 2 x 2", 0.05),
    ("3023", "Plate 1 x 2", 0.03),
    ("3024", "Plate 1 x 1", 0.02),
    ("3039", "Slope 45 2 x 2", 0.12),
    ("3068b", "Tile 2 x 2", 0.07),
    ("3069b", "Tile 1 x 2", 0.05),
    ("3666", "Plate 1 x 6", 0.07),
    ("3710", "Plate 1 x 4", 0.05),
    ("3795", "Plate 2 x 6", 0.11),
    ("3832", "Plate 2 x 10", 0.22),
    ("4070", "Brick 1 x 1 with Headlight", 0.06),
    ("2780", "Technic Pin with Friction", 0.02),
    ("3700", "Technic Brick 1 x 2 with Hole", 0.08),
]

# The wanted parts: (part index, colour id, quantity).
WANTED_PARTS = [
    (0, 11, 40), (0, 5, 24), (1, 1, 30), (1, 7, 16), (2, 86, 60), (2, 2, 36),
    (3, 85, 20), (4, 11, 25), (4, 86, 18), (5, 3, 40), (5, 6, 22), (6, 1, 80),
    (6, 11, 64), (7, 5, 50), (8, 5, 16), (8, 85, 12), (9, 86, 30), (10, 11, 40),
    (11, 88, 14), (12, 2, 28), (13, 7, 10), (14, 86, 6), (15, 86, 24), (16, 11, 100),
    (17, 11, 20), (3, 88, 12), (9, 1, 20), (7, 3, 45),
]

OTHER_ITEMS = [
    ("S", "6020-1", "Magic Shop", 1, 24.00),
    ("M", "cas002", "Castle Knight", 2, 3.50),
]

# (country id, number of stores)
COUNTRIES = [
    ("US", 58), ("CA", 10), ("MX", 4), ("PA", 1), ("CR", 1),
    ("DE", 14), ("UK", 9), ("FR", 7), ("NL", 6), ("IT", 4), ("ES", 3), ("PL", 2),
    ("SE", 2), ("CZ", 2), ("DK", 2), ("AT", 2), ("BE", 2), ("CH", 1), ("NO", 1),
    ("PT", 1), ("HU", 1),
    ("JP", 10), ("HK", 4), ("SG", 3), ("MY", 3), ("CN", 3), ("KR", 2), ("IN", 2),
    ("TH", 1), ("PH", 1),
    ("AU", 10), ("NZ", 3),
    ("BR", 6), ("AR", 3), ("CL", 2), ("CO", 1),
    ("ZA", 3), ("EG", 1), ("MA", 1),
    ("IL", 3), ("TR", 2), ("AE", 2),
]

FIRST_WORDS = [
    "Brick", "Stud", "Block", "Plate", "Tile", "Castle", "Harbor", "Rocket", "Maple",
    "Granite", "Pixel", "Corner", "Orbit", "Falcon", "Meadow", "Summit", "Anchor",
    "Lighthouse", "Copper", "Cobalt",
]
SECOND_WORDS = [
    "Bricks", "Builders", "Parts", "Depot", "Workshop", "Emporium", "Corner", "Vault",
    "Yard", "Supply", "Studio", "Trading", "Market", "Shop", "Box",
]


def store_names(rng, count):
    pairs = [f"{a} {b}" for a in FIRST_WORDS for b in SECOND_WORDS if a != b]
    rng.shuffle(pairs)
    return pairs[:count]


def wanted_items():
    items = []
    for part, color, quantity in WANTED_PARTS:
        number, name, price = PARTS[part]
        items.append(("P", number, name, color, quantity, price))
    for kind, number, name, quantity, price in OTHER_ITEMS:
        items.append((kind, number, name, 0, quantity, price))
    return items


def make_stores(rng):
    countries = [country for country, count in COUNTRIES for _ in range(count)]
    names = store_names(rng, len(countries))
    stores = []
    store_id = 1000
    for country, name in zip(countries, names):
        store_id += rng.randint(1, 40)
        small = rng.random() < 0.15
        stores.append({
            "id": store_id,
            "country": country,
            "name": name,
            # The share of the items it offers and how it prices them.
            "range": rng.uniform(0.05, 0.2) if small else rng.uniform(0.6, 0.95),
            "price": rng.uniform(1.1, 1.5) if small else rng.uniform(0.75, 1.25),
            "small": small,
        })
    return stores


def lots_of(rng, item, stores):
    kind, _, _, _, wanted, price = item
    lots = []
    for store in stores:
        if rng.random() >= store["range"]:
            continue
        unit = round(price * store["price"] * rng.uniform(0.85, 1.15), 4)
        if store["small"]:
            # Small stores hold the full quantity but ask more.
            quantity = wanted + rng.randint(0, wanted)
        elif wanted == 1:
            quantity = rng.randint(1, 2)
        else:
            quantity = max(1, int(wanted * rng.uniform(0.3, 1.2)))
        condition = "used" if kind == "P" and rng.random() < 0.08 else "new"
        noship = " noship" if rng.random() < 0.03 else ""
        lots.append(f"{condition} {store['id']} {quantity} {unit:.4f}{noship}")
    return lots


def catalogue_text(rng, items, stores):
    lines = [
        "# The marketplace of the demonstration (served by tools/fake-marketplace).",
        "# Made by make_demo_catalogue.py; rerun it rather than editing this file.",
    ]
    lines += [f"color {color_id} {rgb} {name}" for color_id, rgb, name in COLORS]
    lines.append("")
    lines += [f"store {s['id']} {s['country']} {s['name']}" for s in stores]
    for item in items:
        kind, number, _, color, _, _ = item
        lines.append("")
        lines.append(f"item {kind} {number}" + (f" {color}" if kind == "P" else ""))
        lines += lots_of(rng, item, stores)
    return "\n".join(lines) + "\n"


def wanted_list_text(items):
    lines = ["<INVENTORY>"]
    for kind, number, name, color, quantity, _ in items:
        color_element = f"<COLOR>{color}</COLOR>" if kind == "P" else ""
        lines.append(
            f"<ITEM><ITEMTYPE>{kind}</ITEMTYPE><ITEMID>{number}</ITEMID>{color_element}"
            f"<CONDITION>N</CONDITION><MINQTY>{quantity}</MINQTY>"
            f"<REMARKS>{name}</REMARKS></ITEM>")
    lines.append("</INVENTORY>")
    return "\n".join(lines) + "\n"


def main():
    rng = random.Random(SEED)
    here = os.path.dirname(os.path.abspath(__file__))
    items = wanted_items()
    stores = make_stores(rng)
    with open(os.path.join(here, "demo-catalogue.txt"), "w", encoding="utf-8") as out:
        out.write(catalogue_text(rng, items, stores))
    with open(os.path.join(here, "demo-wanted-list.xml"), "w", encoding="utf-8") as out:
        out.write(wanted_list_text(items))


if __name__ == "__main__":
    main()
