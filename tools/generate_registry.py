#!/usr/bin/env python3
"""Generate the phase-1 registry document of admin_cli's check suite.

The document (src/services/restaurant/phase_1_registry.json) is operator data:
35 expanded entries, then the 24 compact entries of the phase-1 roster, in
roster order.  Everything in it comes from the tables below, each written
once; tokens and place identifiers come from a random generator with a fixed
seed, so every run writes the same bytes.

Two kinds of judgement are made of a document:

- the conventions of the format (encoding, layout, blocks, the roster, alias,
  address, phone, token and place-id forms, day rules) and the suite's checks:
  `registry_tool check` holds the document to them; this script only runs it;
- the figures of the committed document (byte, character and line counts,
  entry and block counts, letters, name and address statistics, e-mail tag
  patterns, phone groupings, token contents, the distribution of opening
  hours and closed days): these belong to this one document and are held
  here, in EXPECT.  They are applied to the document this script generates,
  and to `--check FILE` only with `--committed`.  They are computed only
  once every convention and check holds.

Before writing, the generator judges the document it built both ways and
names each convention or figure that is broken; nothing is written then.

The roster's rows in src/services/restaurant.cpp come from ROSTER below
(`--roster` prints them); registry_tool carries that roster compiled in, so
after a change to ROSTER: print the rows, put them into restaurant.cpp,
rebuild registry_tool, then generate.

Usage:
    tools/generate_registry.py                write the document
    tools/generate_registry.py --output F     write to F instead
    tools/generate_registry.py --roster       print the C++ roster rows (no judgement)
    tools/generate_registry.py --check FILE   judge FILE by the conventions
    tools/generate_registry.py --check FILE --committed
                                              ... and by the committed figures
    --registry-tool PATH                      the registry_tool to run (default
                                              build/registry_tool)

Exit status: 0 when everything holds (and the document is written), 1 when
something is broken, 2 when FILE cannot be read or registry_tool cannot run.
"""

from __future__ import annotations

import argparse
import base64
import json
import random
import re
import subprocess
import sys
from collections import Counter
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
DOCUMENT = REPO / "src" / "services" / "restaurant" / "phase_1_registry.json"
REGISTRY_TOOL = REPO / "build" / "registry_tool"

SEED = 20250601
MAIL_DOMAIN = "tischgast.de"
DAYS = ("Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday")

# ---------------------------------------------------------------------------
# Data tables
# ---------------------------------------------------------------------------
#
# Opening hours are written in the roster's signature form: seven days,
# Monday first, joined by "|"; a day is "closed", "unknown" (no day key at
# all) or intervals "HH:MM-HH:MM" joined by ",".

# Expanded entries: name, address, e-mail tag, payload length of the token
# (in base64url characters, 90 to 115, never 4k+1), opening hours.  The
# document has a fixed length; after a change to the texts, the payload
# lengths are the place to win back or give away the difference.
EXPANDED = [
    ("Restaurant Lindenhof",
     "Lindenallee 14, 33602 Bielefeld",
     "lindenhof", 91,
     "closed|11:30-14:00,17:30-22:00|11:30-14:00,17:30-22:00|11:30-14:00,17:30-22:00"
     "|11:30-14:00,17:30-22:00|11:30-14:00,17:30-22:00|11:30-21:00"),
    ("Brauhaus am Markt",
     "Am Marktplatz 7, 48143 Münster",
     "brauhausammarkt", 91,
     "11:00-23:00|11:00-23:00|11:00-00:00|11:00-00:00|11:00-01:00|11:00-01:00|11:00-22:00"),
    ("Sakura Sushi Bar",
     "Immermannstraße 23, 40210 Düsseldorf",
     "sakura", 92,
     "closed|11:30-14:30,17:30-22:30|11:30-14:30,17:30-22:30|11:30-14:30,17:30-22:30"
     "|11:30-14:30,17:30-22:30|12:00-23:00|12:00-22:00"),
    ("Pizza Pronto",
     "Friedrich-Ebert-Straße 112, 34117 Kassel",
     "pizzapronto", 94,
     "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-23:00|11:00-23:00|12:00-22:00"),
    ("Taj Mahal Indische Küche",
     "Podbielskistraße 96, 30177 Hannover",
     "tajmahal", 90,
     "11:30-14:30,17:30-23:00|11:30-14:30,17:30-23:00|11:30-14:30,17:30-23:00"
     "|11:30-14:30,17:30-23:00|11:30-23:00|12:00-23:00|12:00-22:30"),
    ("Cafe Rosengarten",
     "Rosengasse 5, 79098 Freiburg im Breisgau",
     "caferosengarten", 91,
     "09:00-18:00|09:00-18:00|09:00-18:00|09:00-18:00|09:00-18:00|09:00-18:00|10:00-17:15"),
    ("Goldener Drache China Restaurant",
     "Maximilianstraße 31, 86150 Augsburg",
     "goldenerdrache", 90,
     "11:30-15:00,17:30-23:00|11:30-15:00,17:30-23:00|11:30-15:00,17:30-23:00"
     "|11:30-15:00,17:30-23:00|11:30-15:00,17:30-23:00|11:30-15:00,17:30-23:00|11:30-22:30"),
    ("Istanbul Grill Haus",
     "Münsterstraße 204, 44145 Dortmund",
     "istanbul", 92,
     "11:00-00:00|11:00-00:00|11:00-00:00|11:00-00:00|11:00-02:00|11:00-02:00|12:00-00:00"),
    ("Zum Löwen",
     "Kirchgasse 3, 74072 Heilbronn",
     "zumlowen", 91,
     "closed|17:00-22:00|11:30-14:00,17:30-22:00|11:30-14:00,17:30-22:00"
     "|11:30-14:00,17:30-22:00|11:30-14:00,17:30-22:00|11:30-20:00"),
    ("Bistro Mondial",
     "Kaiserstraße 77a, 76133 Karlsruhe",
     "bistromondial", 90,
     "08:00-18:00|08:00-18:00|08:00-18:00|08:00-18:00|closed|closed|closed"),
    ("Bella Napoli Pizzeria",
     "Große Bleiche 19, 55116 Mainz",
     "bellanapoli", 94,
     "11:30-14:30,17:30-23:00|closed|11:30-14:30,17:30-23:00|11:30-14:30,17:30-23:00"
     "|11:30-14:30,17:30-23:00|12:00-23:00|12:00-23:00"),
    ("Restaurant Zur Post",
     "Münchener Straße 9, 83022 Rosenheim",
     "zurpost", 91,
     "11:00-14:00,17:00-22:00|11:00-14:00,17:00-22:00|closed|11:00-14:00,17:00-22:00"
     "|11:00-14:00,17:00-22:00|11:00-22:00|11:00-21:00"),
    ("Hanoi Kitchen",
     "Karl-Liebknecht-Straße 58, 04275 Leipzig",
     "hanoikitchen", 90,
     "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|12:00-22:00|closed"),
    ("Akropolis Griechisches Restaurant",
     "Donnerschweer Straße 140, 26123 Oldenburg",
     "akropolis", 92,
     "closed|11:30-14:30,17:00-23:00|11:30-14:30,17:00-23:00|11:30-14:30,17:00-23:00"
     "|11:30-14:30,17:00-23:00|17:00-23:00|11:30-22:00"),
    ("Landgasthof Krone",
     "Dorfstraße 2, 72070 Tübingen",
     "landgasthofkrone", 90,
     "closed|closed|closed|11:30-21:30|11:30-22:00|11:30-22:00|11:00-21:00"),
    ("Heimat Küche & Bar",
     "Schanzenstraße 41, 20357 Hamburg",
     "heimat", 91,
     "closed|17:00-00:00|17:00-00:00|17:00-00:00|17:00-01:00|17:00-01:00|closed"),
    ("Ristorante Il Gabbiano",
     "Seepromenade 6, 88045 Friedrichshafen",
     "ristoranteilgabbiano", 92,
     "closed|11:30-14:30,18:00-22:30|11:30-14:30,18:00-22:30|11:30-14:30,18:00-22:30"
     "|11:30-14:30,18:00-22:30|11:30-23:00|11:30-22:00"),
    ("Mamma Mia Pizzeria & Pasta",
     "Hauptstraße 88, 69117 Heidelberg",
     "mammamia", 90,
     "11:00-22:30|11:00-22:30|11:00-22:30|11:00-22:30|11:00-23:00|11:00-23:00|11:00-22:30"),
    ("Restaurant Seeterrasse",
     "Am Seerhein 15, 78464 Konstanz",
     "seeterrasse", 94,
     "closed|11:30-21:00|11:30-21:00|11:30-21:00|11:30-22:00|11:00-22:00|11:00-21:00"),
    ("Bangkok Thai Imbiss",
     "Gärtnerplatz 3, 80469 München",
     "bangkok", 91,
     "11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|closed"),
    ("Ararat Kebab/Pizza",
     "Hauptstraße 27, 42651 Solingen",
     "ararat", 90,
     "10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|11:00-23:00"),
    ("Zum Goldenen Anker",
     "Am Strande 4, 18055 Rostock",
     "zumgoldenenanker", 92,
     "closed|11:30-14:30,17:30-23:00|11:30-14:30,17:30-23:00|11:30-22:00"
     "|11:30-14:30,17:30-00:00|11:30-14:30,17:30-00:00|11:30-21:00"),
    ("Wok & Roll",
     "Königsstraße 135, 47051 Duisburg",
     "wokroll", 91,
     "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00"),
    ("Restaurant Olympia",
     "Weender Straße 21, 37073 Göttingen",
     "olympia", 90,
     "closed|11:30-14:30,17:00-23:00|11:30-14:30,17:00-23:00|11:30-14:30,17:00-23:00"
     "|11:30-23:00|11:30-23:00|11:30-22:00"),
    ("Curry & Co",
     "Kottbusser Damm 70, 10967 Berlin",
     "curryco", 91,
     "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-23:00|closed|12:00-21:00"),
    ("Lemongrass Garküche",
     "Löbdergraben 12, 07743 Jena, Thüringen, Germany",
     "lemongrass", 94,
     "11:30-15:00,17:30-22:00|closed|11:30-15:00,17:30-22:00|11:30-15:00,17:30-22:00"
     "|11:30-22:00|12:00-22:00|12:00-21:30"),
    ("Steakhaus El Toro",
     "Wilhelmstraße 50, 65183 Wiesbaden, Hessen, Germany",
     "steakhauseltoro", 92,
     "17:00-23:00|17:00-23:00|17:00-23:00|17:00-23:00|17:00-23:30|17:00-23:30|12:00-22:00"),
    ("Restaurant Am Schlossberg",
     "Schlossberg 9 Hohenstaufen, 73037 Göppingen, Baden-Württemberg, Germany",
     "amschlossberg", 90,
     "closed|11:30-14:00,17:30-21:30|closed|11:30-14:00,17:30-21:30"
     "|11:30-14:00,17:30-22:00|11:30-22:00|11:30-20:00"),
    ("Müllers Weinstube",
     "Kurpfalzstraße 8 Gimmeldingen, 67435 Neustadt, Rheinland-Pfalz, Germany",
     "weinstube", 91,
     "closed|closed|closed|17:00-23:00|17:00-23:00|16:00-23:00|12:00-21:00"),
    ("Schlössle am See",
     "Seeweg 4, 88709 Meersburg, Baden-Württemberg, Germany",
     "schlossle", 90,
     "closed|11:00-21:00|11:00-21:00|11:00-21:00|11:00-22:00|10:00-22:00|10:00-21:00"),
    ("Alter Fritz Wirtshaus",
     "Marktplatz 2, 14467 Potsdam, Brandenburg, Germany",
     "alterfritz", 92,
     "11:00-23:00|11:00-23:00|11:00-23:00|11:00-23:00|11:00-23:30|11:00-23:30|11:00-22:00"),
    ("Brasserie Chez Marcel",
     "Bahnhofstraße 71, 66111 Saarbrücken, Saarland, Germany",
     "Marcel", 91,
     "12:00-22:30|12:00-22:30|12:00-22:30|12:00-22:30|12:00-23:00|closed|closed"),
    ("Seeblick am Möhnesee",
     "Seeuferstraße 22 Delecke, 59519 Möhnesee, Nordrhein-Westfalen, Germany",
     "seeblick", 94,
     "11:00-18:00|11:00-18:00|10:00-20:00|10:00-20:00|10:00-21:00|10:00-21:00|10:00-20:00"),
    ("Schwarzwaldstube Hotel Adler",
     "(Obertal), 72270 Baiersbronn, Baden-Württemberg, Germany",
     "schwarzwaldstube", 90,
     "12:00-21:30|closed|closed|12:00-21:30|12:00-21:30|12:00-22:00|12:00-21:00"),
    ("Pasta & Vino",
     "Königstraße 44, 70173 Stuttgart, Baden-Württemberg, Germany",
     "pastavino", 92,
     "11:30-22:30|11:30-22:30|11:30-22:30|11:30-22:30|11:30-23:00|12:00-23:00|closed"),
]

# The phase-1 roster: name, address, phone (None: no phone key), opening
# hours.  The e-mail tag follows from the name (see compact_tag).  The
# roster's rows in src/services/restaurant.cpp are printed from this table.
ROSTER = [
    ("Mai Thai Imbiss", "Alaunstraße 21, 01099 Dresden", None,
     "12:00-20:00|12:00-20:00|12:00-20:00|12:00-20:00|12:00-21:00|12:00-21:00|closed"),
    ("Bosporus Grill & Döner", "Talstraße 35, 20359 Hamburg", None,
     "13:00-01:00|13:00-01:00|13:00-01:00|13:00-01:00|13:00-03:00|13:00-03:00|13:00-01:00"),
    ("Pizzeria Da Toni", "Bahnhofstraße 8, 97070 Würzburg", "+49 151 2384761",
     "10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|closed"),
    ("Cafe am Rathaus", "Rathausplatz 3, 90403 Nürnberg", None,
     "10:00-21:00|closed|10:00-21:00|10:00-21:00|10:00-21:00|11:00-22:00|11:00-22:00"),
    ("Sushi Yoko", "Goetheplatz 17, 60313 Frankfurt am Main", "+49 176 48213957",
     "13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|closed|13:00-21:00"),
    ("Taverna Mykonos", "Mehringdamm 64, 10961 Berlin", None,
     "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|closed"),
    ("Pizza & Pasta Bella Vista", "Friedensplatz 12, 53111 Bonn", None,
     "10:00-22:00|10:00-22:00|10:00-22:00|10:00-22:00|10:00-23:00|10:00-23:00|10:00-22:00"),
    ("Asia Imbiss Lotus", "Bahnhofspassage, Bahnhofplatz, 76137 Karlsruhe",
     "+49 1520 6618342",
     "11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00"),
    ("Anadolu Kebab Haus", "Keupstraße 152, 51063 Köln", "+49 163 7720415",
     "10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|12:00-21:00"),
    ("Pizzeria Roma", "Simeonstraße 9, 54290 Trier", "+49 172 5093186",
     "11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|16:00-21:30"),
    ("ALIBABA Döner und Pizza", "Marktstraße 14, 31785 Hameln", "+49 157 31948620",
     "09:00-21:00|10:00-21:00|09:00-21:00|09:00-21:00|09:30-21:00|11:00-21:30|unknown"),
    ("Werkhof Kantine & Grill", "Käfertaler Straße 45, 68167 Mannheim", "+49 160 9127354",
     "11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|17:00-21:00|17:00-21:00"),
    ("Çiğdem's Grillhaus", "Bülowstraße 88, 10783 Berlin", "+49 1512 4470938",
     "11:00-21:00|11:00-21:00|closed|11:00-21:00|11:00-21:00|11:00-21:00|13:00-21:00"),
    ("Schnitzelhaus am Dom", "Domplatz 6, 39104 Magdeburg", None,
     "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00"),
    ("Pizza-Taxi Blitz", "82467 Garmisch-Partenkirchen", "+49 178 2265091",
     "10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00"),
    ("Wok/Sushi Mandarin", "Schloßstraße 99, 12163 Berlin", None,
     "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00"),
    ("Trattoria L`Angolo", "Kohlenmarkt 6, 93047 Regensburg", None,
     "closed|closed|12:00-21:00|12:00-21:00|12:00-21:00|12:00-21:00|13:00-22:00"),
    ("Falafel & Shawarma Beirut", "Sonnenallee 101, 12045 Berlin", "+49 152 83640271",
     "11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|12:00-19:30"),
    ("Backhaus Schönfeld", "Schönfelder Straße 3, 09130 Chemnitz", "+49 171 6402813",
     "08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-18:00|closed"),
    ("Peking Garten", "Marienplatz 18, 33098 Paderborn", "+49 1577 3059126",
     "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00"),
    ("Mangal Köz Grill", "Wittener Straße 210, 44803 Bochum", "+49 174 9381520",
     "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|closed"),
    ("Burgerei am Hafen", "Norderhofenden 20, 24937 Flensburg", "+49 159 04718263",
     "10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|11:30-20:30|closed"),
    ("Pizzeria Vesuvio", "Am Hauptbahnhof 4, 45127 Essen", None,
     "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|11:30-20:00"),
    ("Imbiss am Bahnhof", "Bahnhofplatz 1, 94032 Passau", "+49 170 5528749",
     "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|closed"),
]

# ---------------------------------------------------------------------------
# Figures of the committed document
# ---------------------------------------------------------------------------
#
# What this one document holds beyond the conventions of the format; a
# different document (another phase, an operator's draft) need not match any
# of it.

EXPECT = {
    "bytes": 82785,
    "characters": 82714,
    "lines": 2589,
    "entries": 59,
    "expanded": 35,
    "letters": {"ß": 33, "ü": 19, "ö": 15, "ä": 2, "Ç": 1, "ğ": 1},
    "name_letters": {"ö", "ü", "Ç", "ğ"},
    "address_letters": {"ß", "ü", "ö", "ä"},
    "name_punctuation": {"&", "-", "'", "/", "`"},
    "name_length": (5, 37),
    "alibaba": ("ALIBABA Döner und Pizza", 46),
    "address_length": (25, 76),
    # address forms: the first 25 expanded entries, the other 10, the compact block
    "expanded_street_addresses": 25,
    "expanded_state_addresses": {"state": 6, "state_district": 3, "state_parenthesised": 1},
    "compact_addresses": {"street": 22, "place": 1, "town": 1},
    "email_length": (20, 42),
    "tag_categories": {"whole": 12, "leading": 14, "dropfirst": 6, "other": 3},
    "dropfirst_restaurant": 5,
    "other_plain_o": 2,
    "other_capital": 1,
    "phones": 15,
    "phone_groups": {(3, 7): 8, (3, 8): 4, (4, 7): 3},
    "token_header_bytes": 27,
    "day_objects": 412,
    "closed_days": 45,
    "one_rule_days": 315,
    "two_rule_days": 52,
    "two_rule_entries": 13,
    "break_minutes": (120, 240),
    "minutes": {0, 15, 30},
    "quarter_past_times": 1,
    "overnight": {(0, 0): 12, (1, 0): 9, (2, 0): 2, (3, 0): 2},
    "overnight_entries": (4, 1),  # expanded, compact
    "closed_per_entry": {0: 25, 1: 26, 2: 5, 3: 3},
    "closed_per_weekday": {"Monday": 14, "Tuesday": 7, "Wednesday": 6, "Thursday": 0,
                           "Friday": 1, "Saturday": 4, "Sunday": 13},
}

TOKEN_HEADER = b'{"alg":"HS256","typ":"JWT"}'
STATES = {
    "Baden-Württemberg", "Bayern", "Berlin", "Brandenburg", "Bremen", "Hamburg",
    "Hessen", "Mecklenburg-Vorpommern", "Niedersachsen", "Nordrhein-Westfalen",
    "Rheinland-Pfalz", "Saarland", "Sachsen", "Sachsen-Anhalt", "Schleswig-Holstein",
    "Thüringen",
}

# ---------------------------------------------------------------------------
# Building the entries
# ---------------------------------------------------------------------------


def parse_signature(signature: str) -> list:
    """A week in signature form -> list of (day, day object as key/value pairs)."""
    parts = signature.split("|")
    if len(parts) != 7:
        raise ValueError(f"week {signature!r} does not have seven days")
    week = []
    for day, text in zip(DAYS, parts):
        if text == "unknown":
            continue
        if text == "closed":
            week.append((day, [("closed", True), ("rules", [])]))
            continue
        rules = []
        for interval in text.split(","):
            m = re.fullmatch(r"(\d\d):(\d\d)-(\d\d):(\d\d)", interval)
            if not m:
                raise ValueError(f"bad interval {interval!r} in {signature!r}")
            oh, om, ch, cm = (int(g) for g in m.groups())
            rules.append([("openingTime", [("hours", oh), ("minutes", om)]),
                          ("closingTime", [("hours", ch), ("minutes", cm)])])
        week.append((day, [("closed", False), ("rules", rules)]))
    return week


def compact_tag(name: str) -> str:
    """The compact block's e-mail tag: the name with its case kept, ö as oe,
    Ç as C, ğ as g, and every other character that is not an ASCII letter or
    digit dropped."""
    text = name.replace("ö", "oe").replace("Ç", "C").replace("ğ", "g")
    return "".join(c for c in text if c.isascii() and c.isalnum())


def email_of(tag: str) -> str:
    return f"info+{tag}@{MAIL_DOMAIN}"


def b64url(data: bytes) -> str:
    return base64.urlsafe_b64encode(data).decode("ascii").rstrip("=")


def make_token(rng: random.Random, payload_chars: int) -> str:
    """An access token of the compact three-segment form.  The claims (tenant,
    issue and expiry time) are invented; the tenant identifier's length sets
    the payload's length.  The signature segment is 32 random bytes, computed
    with no key, so the token is not a live credential."""
    if payload_chars % 4 == 1:
        raise ValueError(f"no byte string encodes to {payload_chars} base64url characters")
    payload_bytes = payload_chars * 3 // 4
    issued = 1735689600 + rng.randrange(0, 180) * 86400
    expires = issued + 365 * 86400
    skeleton = '{"tenant":"%s","iat":%d,"exp":%d}'
    room = payload_bytes - len(skeleton % ("", issued, expires))
    if room < 8:
        raise ValueError(f"token payload of {payload_chars} characters is too short")
    tenant = "".join(rng.choice("0123456789abcdef") for _ in range(room))
    claims = (skeleton % (tenant, issued, expires)).encode("ascii")
    assert len(claims) == payload_bytes
    return ".".join((b64url(TOKEN_HEADER), b64url(claims), b64url(rng.randbytes(32))))


def make_place_id(rng: random.Random) -> str:
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
    return "".join(rng.choice(alphabet) for _ in range(27))


def build_entries() -> list:
    """All entries as lists of key/value pairs, in document order."""
    rng = random.Random(SEED)
    entries = []
    for name, address, tag, payload_chars, week in EXPANDED:
        entries.append([
            ("name", name),
            ("address", address),
            ("token", make_token(rng, payload_chars)),
            ("email", email_of(tag)),
            ("googlePlaceId", make_place_id(rng)),
            ("schedule", parse_signature(week)),
        ])
    for name, address, phone, week in ROSTER:
        entry = [("name", name), ("address", address), ("email", email_of(compact_tag(name)))]
        if phone is not None:
            entry.append(("phone", phone))
        entry.append(("schedule", parse_signature(week)))
        entries.append(entry)
    return entries


def roster_rows() -> list:
    """The roster's rows as they stand in src/services/restaurant.cpp."""
    rows = []
    for name, address, phone, week in ROSTER:
        rows.append("{%s, %s, %s, %s, %s}," % (
            json_text(name), json_text(address), json_text(email_of(compact_tag(name))),
            json_text(phone) if phone is not None else "std::nullopt", json_text(week)))
    return rows


# ---------------------------------------------------------------------------
# Writing the document's two layouts
# ---------------------------------------------------------------------------


def json_text(value) -> str:
    """A string literal without escapes (the data holds no quote, backslash
    or control character; the conventions would reject the document)."""
    return '"' + value + '"'


def is_pairs(value) -> bool:
    return isinstance(value, list) and all(isinstance(p, tuple) and len(p) == 2 for p in value)


def json_compact(value) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return json_text(value)
    if value and is_pairs(value):
        return "{" + ",".join(json_text(k) + ":" + json_compact(v) for k, v in value) + "}"
    if isinstance(value, list):
        return "[" + ",".join(json_compact(v) for v in value) + "]"
    raise TypeError(f"cannot write {value!r}")


def time_inline(pairs) -> str:
    return "{ " + ", ".join(f'"{k}": {json_compact(v)}' for k, v in pairs) + " }"


def expanded_lines(entry, last: bool) -> list:
    lines = ["\t{"]
    for key, value in entry:
        if key != "schedule":
            lines.append(f"\t\t{json_text(key)}: {json_compact(value)},")
            continue
        lines.append(f"\t\t{json_text(key)}: {{")
        for i, (day, day_pairs) in enumerate(value):
            lines.append(f"\t\t\t{json_text(day)}: {{")
            for dkey, dvalue in day_pairs:
                if dkey != "rules":
                    lines.append(f"\t\t\t\t{json_text(dkey)}: {json_compact(dvalue)},")
                elif not dvalue:
                    lines.append(f"\t\t\t\t{json_text(dkey)}: []")
                else:
                    lines.append(f"\t\t\t\t{json_text(dkey)}: [")
                    for j, rule in enumerate(dvalue):
                        lines.append("\t\t\t\t\t{")
                        for k, (rkey, time) in enumerate(rule):
                            comma = "," if k < len(rule) - 1 else ""
                            lines.append(f"\t\t\t\t\t\t{json_text(rkey)}: {time_inline(time)}{comma}")
                        lines.append("\t\t\t\t\t}" + ("," if j < len(dvalue) - 1 else ""))
                    lines.append("\t\t\t\t]")
            lines.append("\t\t\t}" + ("," if i < len(value) - 1 else ""))
        lines.append("\t\t}")
    lines.append("\t}" + ("" if last else ","))
    return lines


def compact_line(entry, last: bool) -> str:
    return "\t" + json_compact(entry) + ("" if last else ",")


def render(entries, expanded_count: int) -> str:
    lines = ["["]
    for i, entry in enumerate(entries):
        last = i == len(entries) - 1
        if i < expanded_count:
            lines.extend(expanded_lines(entry, last))
        else:
            lines.append(compact_line(entry, last))
    lines.append("]")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------
# The conventions: registry_tool check
# ---------------------------------------------------------------------------


class ToolError(Exception):
    """registry_tool could not be run or did not judge the document."""


def shown(path: Path) -> str:
    """A path as printed: relative to the project root when it lies inside."""
    try:
        return str(path.resolve().relative_to(REPO))
    except ValueError:
        return str(path)


def convention_findings(tool: Path, data: bytes) -> list:
    """What `registry_tool check` finds in the document `data`: one text per
    failed check or broken convention (its summary line left out), or the read
    error; empty when everything holds.  Raises ToolError when the tool is
    missing or ends otherwise than with status 0 or 1."""
    if not tool.is_file():
        raise ToolError(
            f"registry_tool not found at `{shown(tool)}`: build it with "
            "`cmake -S . -B build -G Ninja && cmake --build build --target registry_tool`, "
            "or name it with `--registry-tool PATH`")
    try:
        done = subprocess.run([str(tool), "check", "-"], input=data, capture_output=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise ToolError(f"cannot run `{shown(tool)}`: {e}") from e
    out = done.stdout.decode("utf-8", "replace").splitlines()
    err = done.stderr.decode("utf-8", "replace").rstrip("\n")
    if done.returncode == 0:
        return []
    if done.returncode == 1 and out:
        return out[:-1]
    if done.returncode == 1 and err.startswith("error: "):
        return ["the document does not read: " + err.removeprefix("error: ")]
    raise ToolError(f"`{shown(tool)} check` ended with status `{done.returncode}`" +
                    (f": {err}" if err else ""))


# ---------------------------------------------------------------------------
# The committed document's figures
# ---------------------------------------------------------------------------


def squash(text: str) -> str:
    """Lower case, spaces and punctuation dropped (letters of any script kept)."""
    return "".join(c for c in text.lower() if c.isalnum())


def tag_candidates(name: str) -> dict:
    words = name.split(" ")
    return {
        "whole": {squash(name)},
        "leading": {squash(" ".join(words[:k])) for k in range(1, len(words))} - {squash(name)},
        "dropfirst": {squash(" ".join(words[1:]))} if len(words) > 1 else set(),
    }


def tag_category(name: str, tag: str) -> list:
    return [cat for cat, cands in tag_candidates(name).items() if tag in cands]


def address_kind(address: str) -> str:
    """The finer kind of an address that has one of the format's forms: by its
    comma-separated parts, and for the form with state and country by what
    stands before the postcode (a house number, a place after it, or a
    district in parentheses)."""
    parts = address.split(", ")
    if len(parts) == 4:
        if parts[0].startswith("("):
            return "state_parenthesised"
        return "state" if parts[0].rsplit(" ", 1)[-1][:1].isdigit() else "state_district"
    return {1: "town", 2: "street", 3: "place"}.get(len(parts), "none")


def postcode_of(address: str) -> str:
    parts = address.split(", ")
    return (parts[1] if len(parts) == 4 else parts[-1])[:5]


def minutes_of(time: dict) -> int:
    return time["hours"] * 60 + time["minutes"]


def figure_findings(data: bytes) -> list:
    """Each figure of the committed document that `data` does not have, as
    "name (detail)"; empty when it has them all.  Requires a document that
    holds every convention (registry_tool check found nothing)."""
    broken = []

    def need(ok, name, detail=""):
        if not ok:
            broken.append(name + (f" ({detail})" if detail else ""))
        return ok

    def within(value, bounds) -> bool:
        return bounds[0] <= value <= bounds[1]

    # --- the text -------------------------------------------------------------
    text = data.decode("utf-8")
    need(len(data) == EXPECT["bytes"], "byte count", f"`{len(data)}` bytes, want `{EXPECT['bytes']}`")
    need(len(text) == EXPECT["characters"], "character count",
         f"`{len(text)}` characters, want `{EXPECT['characters']}`")
    need(text.count("\n") == EXPECT["lines"], "line count",
         f"`{text.count(chr(10))}` lines, want `{EXPECT['lines']}`")
    entries = json.loads(text)
    n_exp = text.split("\n").count("\t{")
    need(len(entries) == EXPECT["entries"], "entry count", f"`{len(entries)}` entries")
    need(n_exp == EXPECT["expanded"], "expanded entries", f"`{n_exp}` expanded entries")

    # --- letters --------------------------------------------------------------
    letters = Counter(c for c in text if not c.isascii())
    need(dict(letters) == EXPECT["letters"], "non-ASCII letters",
         f"{dict(letters)}, want {EXPECT['letters']}")
    name_letters = {c for e in entries for c in e["name"] if not c.isascii()}
    addr_letters = {c for e in entries for c in e["address"] if not c.isascii()}
    need(name_letters == EXPECT["name_letters"], "letters of names", str(sorted(name_letters)))
    need(addr_letters == EXPECT["address_letters"], "letters of addresses", str(sorted(addr_letters)))
    need(sum(e["address"].count("ß") for e in entries) == text.count("ß"), "ß only in addresses")

    # --- names ----------------------------------------------------------------
    names = [e["name"] for e in entries]
    need(len({n.casefold() for n in names}) == len(names), "names distinct ignoring case")
    for n in names:
        need(within(len(n), EXPECT["name_length"]), "name length", n)
        need(n == n.strip() and "  " not in n, "name spacing", repr(n))
        need(not any(c.isdigit() for c in n), "no digits in names", n)
        need(all(c.isalpha() or c == " " or c in EXPECT["name_punctuation"] for c in n),
             "name characters", n)
    used = {c for n in names for c in n if c in EXPECT["name_punctuation"]}
    need(used == EXPECT["name_punctuation"], "name punctuation all used", str(sorted(used)))
    ali_name, ali_pos = EXPECT["alibaba"]
    ali = [i + 1 for i, n in enumerate(names) if n == ali_name]
    need(ali == [ali_pos], "ALIBABA position", str(ali))
    for i, e in enumerate(entries, 1):
        want = list(DAYS[:6]) if i == ali_pos else list(DAYS)
        need(list(e["schedule"]) == want, "day keys per entry", f"entry `{i}`: `{len(e['schedule'])}` days")

    # --- addresses ------------------------------------------------------------
    kinds = [address_kind(e["address"]) for e in entries]
    for e in entries:
        a = e["address"]
        need(within(len(a), EXPECT["address_length"]), "address length", a)
        parts = a.split(", ")
        if len(parts) == 4:
            need(parts[2] in STATES, "federal state", a)
    street = EXPECT["expanded_street_addresses"]
    need(kinds[:street] == ["street"] * street, "expanded addresses in street form",
         str(dict(Counter(kinds[:street]))))
    need(dict(Counter(kinds[street:n_exp])) == EXPECT["expanded_state_addresses"],
         "expanded addresses with state and country", str(dict(Counter(kinds[street:n_exp]))))
    need(dict(Counter(kinds[n_exp:])) == EXPECT["compact_addresses"], "compact address forms",
         str(dict(Counter(kinds[n_exp:]))))
    need(any(postcode_of(e["address"]).startswith("0") for e in entries), "a postcode beginning with 0")

    # --- e-mail aliases -------------------------------------------------------
    tags = [e["email"][len("info+"):e["email"].index("@")] for e in entries]
    for e in entries:
        need(within(len(e["email"]), EXPECT["email_length"]), "e-mail length", e["email"])
    cats = Counter()
    restaurant, plain_o, capital = 0, 0, 0
    for e, tag in zip(entries[:n_exp], tags[:n_exp]):
        name = e["name"]
        found = tag_category(name, tag)
        if not need(len(found) <= 1, "expanded tag in one pattern only", f"{name}: {found}"):
            continue
        if found:
            cats[found[0]] += 1
            need(tag == tag.lower(), "expanded tags lower case", tag)
            if found[0] == "dropfirst" and name.split(" ")[0] == "Restaurant":
                restaurant += 1
            continue
        cats["other"] += 1
        # the hand-made ones: ö written as a plain o, or a capital kept
        if tag != tag.lower():
            capital += 1
            need(not tag_category(name.lower(), tag.lower()), "capital tag fits no pattern", tag)
        elif "ö" in name and tag_category(name.replace("ö", "o"), tag):
            plain_o += 1
        else:
            need(False, "hand-made tag kind", f"{name}: {tag}")
    need(dict(cats) == EXPECT["tag_categories"], "expanded tag patterns", str(dict(cats)))
    need(restaurant == EXPECT["dropfirst_restaurant"], "tags dropping Restaurant", f"`{restaurant}`")
    need(plain_o == EXPECT["other_plain_o"], "tags writing ö as o", f"`{plain_o}`")
    need(capital == EXPECT["other_capital"], "tags keeping a capital", f"`{capital}`")

    # --- phones and tokens ----------------------------------------------------
    phones = [e["phone"] for e in entries if "phone" in e]
    need(len(phones) == EXPECT["phones"], "phone count", f"`{len(phones)}`")
    groups = Counter(tuple(len(g) for g in p.split(" ")[1:]) for p in phones)
    need(dict(groups) == EXPECT["phone_groups"], "phone groupings", str(dict(groups)))
    for e in entries[:n_exp]:
        segments = e["token"].split(".")
        try:
            def decoded(segment):
                return base64.urlsafe_b64decode(segment + "=" * (-len(segment) % 4))
            header = decoded(segments[0])
            json.loads(header)
            json.loads(decoded(segments[1]))
            need(len(header) == EXPECT["token_header_bytes"], "token header length", f"`{len(header)}` bytes")
        except ValueError:
            need(False, "token segments decode to JSON", e["token"][:40])

    # --- opening hours --------------------------------------------------------
    days_total = closed_total = one_rule = two_rule = quarter_past = 0
    two_rule_entries = Counter()
    overnight = Counter()
    overnight_entries = [set(), set()]
    per_entry = Counter()
    per_weekday = Counter({d: 0 for d in DAYS})
    for i, e in enumerate(entries, 1):
        block = 0 if i <= n_exp else 1
        closed_here = 0
        for day, d in e["schedule"].items():
            days_total += 1
            rules = d["rules"]
            if d["closed"]:
                closed_total += 1
                closed_here += 1
                per_weekday[day] += 1
                continue
            need(len(rules) <= 2, "at most two rules a day", f"entry `{i}` {day}")
            if len(rules) == 1:
                one_rule += 1
            elif len(rules) == 2:
                two_rule += 1
                two_rule_entries[i] += 1
                need(block == 0, "two-rule days only in the expanded block", f"entry `{i}` {day}")
                (o1, c1), (o2, c2) = [(minutes_of(r["openingTime"]), minutes_of(r["closingTime"])) for r in rules]
                need(o1 < c1 < o2 and within(o2 - c1, EXPECT["break_minutes"]), "break between the rules",
                     f"entry `{i}` {day}")
            for rule in rules:
                ot, ct = rule["openingTime"], rule["closingTime"]
                for t in (ot, ct):
                    need(0 <= t["hours"] <= 23, "hours 0 to 23", f"entry `{i}` {day}")
                    need(t["minutes"] in EXPECT["minutes"], "minutes", f"entry `{i}` {day}")
                    quarter_past += t["minutes"] == 15
                o, c = minutes_of(ot), minutes_of(ct)
                need(o != c, "no rule opens and closes at once", f"entry `{i}` {day}")
                if c < o:
                    overnight[(ct["hours"], ct["minutes"])] += 1
                    overnight_entries[block].add(i)
        per_entry[closed_here] += 1
    need(days_total == EXPECT["day_objects"], "day objects", f"`{days_total}`")
    need(closed_total == EXPECT["closed_days"], "closed days", f"`{closed_total}`")
    need(one_rule == EXPECT["one_rule_days"], "one-rule days", f"`{one_rule}`")
    need(two_rule == EXPECT["two_rule_days"], "two-rule days", f"`{two_rule}`")
    need(len(two_rule_entries) == EXPECT["two_rule_entries"], "entries with two-rule days",
         f"`{len(two_rule_entries)}`")
    need(quarter_past == EXPECT["quarter_past_times"], "times at a quarter past", f"`{quarter_past}`")
    need(dict(overnight) == EXPECT["overnight"], "rules past midnight", str(dict(overnight)))
    need(tuple(len(s) for s in overnight_entries) == EXPECT["overnight_entries"],
         "entries with rules past midnight", str([sorted(s) for s in overnight_entries]))
    need(dict(per_entry) == EXPECT["closed_per_entry"], "closed days per entry", str(dict(per_entry)))
    need(dict(per_weekday) == EXPECT["closed_per_weekday"], "closed days per weekday",
         str(dict(per_weekday)))
    return broken


# ---------------------------------------------------------------------------
# Judging and the command line
# ---------------------------------------------------------------------------


def judge(data: bytes, tool: Path, committed: bool) -> list:
    """The findings of the conventions and, when `committed`, of the committed
    document's figures (only once the conventions hold)."""
    broken = convention_findings(tool, data)
    if committed:
        if broken:
            print("the committed document's figures are judged once every convention and check holds",
                  file=sys.stderr)
        else:
            broken = figure_findings(data)
    return broken


def report(broken) -> None:
    for finding in broken:
        print(f"broken: {finding}", file=sys.stderr)


def main() -> int:
    parser = argparse.ArgumentParser(description="Generate the phase-1 registry document.")
    parser.add_argument("--roster", action="store_true", help="print the C++ roster rows")
    parser.add_argument("--check", metavar="FILE", help="only judge FILE by the conventions")
    parser.add_argument("--committed", action="store_true",
                        help="with --check: also hold FILE to the committed document's figures")
    parser.add_argument("--output", metavar="FILE", default=str(DOCUMENT),
                        help="where to write the document")
    parser.add_argument("--registry-tool", metavar="PATH", type=Path, default=REGISTRY_TOOL,
                        help="the registry_tool that judges the conventions (default: build/registry_tool)")
    args = parser.parse_args()
    if args.committed and not args.check:
        parser.error("`--committed` goes with `--check FILE`")

    if args.roster and not args.check:
        sys.stdout.write("\n".join(roster_rows()) + "\n")
        return 0

    try:
        if args.check:
            try:
                data = Path(args.check).read_bytes()
            except OSError as e:
                print(f"cannot read {args.check}: {e.strerror}", file=sys.stderr)
                return 2
            broken = judge(data, args.registry_tool, args.committed)
            report(broken)
            if not broken:
                print(f"{args.check}: every check and convention holds" +
                      (", and every figure of the committed document" if args.committed else ""))
            return 1 if broken else 0

        data = render(build_entries(), len(EXPANDED)).encode("utf-8")
        broken = judge(data, args.registry_tool, committed=True)
    except ToolError as e:
        print(e, file=sys.stderr)
        return 2
    if broken:
        report(broken)
        print(f"`{len(broken)}` broken; nothing written", file=sys.stderr)
        return 1
    Path(args.output).write_bytes(data)
    text = data.decode("utf-8")
    print(f"wrote {args.output}: `{len(data)}` bytes, `{len(text)}` characters, `{text.count(chr(10))}` lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
