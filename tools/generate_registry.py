#!/usr/bin/env python3
"""Generate the phase-1 registry document of admin_cli's check suite.

The document (src/services/restaurant/phase_1_registry.json) is operator data:
35 expanded entries, then the 24 compact entries of the phase-1 roster, in
roster order.  Everything in it comes from the tables below; tokens, place
identifiers and token signatures come from a random generator with a fixed
seed, so every run writes the same bytes.

Before writing, the generator audits the document it built against every
layout and content convention of the format and names each one that is
broken; nothing is written then.

Usage:
    tools/generate_registry.py              write the document
    tools/generate_registry.py --roster     print the C++ roster rows
    tools/generate_registry.py --check FILE audit FILE only (exit 1 if broken)
    tools/generate_registry.py --output F   write to F instead
"""

from __future__ import annotations

import argparse
import base64
import json
import random
import re
import sys
from collections import Counter
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
DOCUMENT = REPO / "src" / "services" / "restaurant" / "phase_1_registry.json"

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
# hours.  The e-mail tag follows from the name (see compact_tag).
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

# The roster's schedule column and its phone rows, as the operators supplied
# them; the compact block must reproduce them row for row.
ROSTER_SIGNATURES = [
    "12:00-20:00|12:00-20:00|12:00-20:00|12:00-20:00|12:00-21:00|12:00-21:00|closed",
    "13:00-01:00|13:00-01:00|13:00-01:00|13:00-01:00|13:00-03:00|13:00-03:00|13:00-01:00",
    "10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|10:30-21:30|closed",
    "10:00-21:00|closed|10:00-21:00|10:00-21:00|10:00-21:00|11:00-22:00|11:00-22:00",
    "13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|13:00-21:00|closed|13:00-21:00",
    "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|closed",
    "10:00-22:00|10:00-22:00|10:00-22:00|10:00-22:00|10:00-23:00|10:00-23:00|10:00-22:00",
    "11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00|11:00-21:00",
    "10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|10:30-21:00|12:00-21:00",
    "11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|11:00-21:30|16:00-21:30",
    "09:00-21:00|10:00-21:00|09:00-21:00|09:00-21:00|09:30-21:00|11:00-21:30|unknown",
    "11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|11:00-15:00|17:00-21:00|17:00-21:00",
    "11:00-21:00|11:00-21:00|closed|11:00-21:00|11:00-21:00|11:00-21:00|13:00-21:00",
    "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00",
    "10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00|10:00-23:00",
    "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00",
    "closed|closed|12:00-21:00|12:00-21:00|12:00-21:00|12:00-21:00|13:00-22:00",
    "11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|11:00-20:00|12:00-19:30",
    "08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-20:00|08:00-18:00|closed",
    "11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00|11:00-22:00",
    "10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|10:00-21:00|closed",
    "10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|10:30-20:30|11:30-20:30|closed",
    "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|11:30-20:00",
    "10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|10:00-20:00|closed",
]
ROSTER_PHONE_ROWS = {3, 5, 8, 9, 10, 11, 12, 13, 15, 18, 19, 20, 21, 22, 24}

# ---------------------------------------------------------------------------
# Fixed figures of the document
# ---------------------------------------------------------------------------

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
    "alibaba": ("ALIBABA Döner und Pizza", 46),
    "tag_categories": {"whole": 12, "leading": 14, "dropfirst": 6, "other": 3},
    "dropfirst_restaurant": 5,
    "other_plain_o": 2,
    "other_capital": 1,
    "phone_groups": {(3, 7): 8, (3, 8): 4, (4, 7): 3},
    "phones": 15,
    "day_objects": 412,
    "closed_days": 45,
    "one_rule_days": 315,
    "two_rule_days": 52,
    "two_rule_entries": 13,
    "overnight": {(0, 0): 12, (1, 0): 9, (2, 0): 2, (3, 0): 2},
    "overnight_entries": (4, 1),  # expanded, compact
    "closed_per_entry": {0: 25, 1: 26, 2: 5, 3: 3},
    "closed_per_weekday": {"Monday": 14, "Tuesday": 7, "Wednesday": 6, "Thursday": 0,
                           "Friday": 1, "Saturday": 4, "Sunday": 13},
}

EXPANDED_KEYS = ["name", "address", "token", "email", "googlePlaceId", "schedule"]
COMPACT_KEYS = ["name", "address", "email", "phone", "schedule"]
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
    """All 59 entries as lists of key/value pairs, in document order."""
    rng = random.Random(SEED)
    entries = []
    for name, address, tag, payload_chars, week in EXPANDED:
        email = f"info+{tag}@{MAIL_DOMAIN}"
        entries.append([
            ("name", name),
            ("address", address),
            ("token", make_token(rng, payload_chars)),
            ("email", email),
            ("googlePlaceId", make_place_id(rng)),
            ("schedule", parse_signature(week)),
        ])
    for name, address, phone, week in ROSTER:
        entry = [("name", name), ("address", address),
                 ("email", f"info+{compact_tag(name)}@{MAIL_DOMAIN}")]
        if phone is not None:
            entry.append(("phone", phone))
        entry.append(("schedule", parse_signature(week)))
        entries.append(entry)
    return entries


# ---------------------------------------------------------------------------
# Writing the document's two layouts
# ---------------------------------------------------------------------------


def json_text(value) -> str:
    """A string literal without escapes (the data holds no quote, backslash
    or control character; the audit checks that)."""
    return '"' + value + '"'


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
# Signatures and the audit
# ---------------------------------------------------------------------------


def two(n) -> str:
    return f"{n:02d}"


def day_signature(day) -> str:
    if day is None:
        return "unknown"
    d = dict(day)
    if d.get("closed") is True:
        return "closed" if not d.get("rules") else "<closed day with rules>"
    if not d.get("rules"):
        return "<open day without rules>"
    out = []
    for rule in d["rules"]:
        r = dict(rule)
        o, c = dict(r.get("openingTime", [])), dict(r.get("closingTime", []))
        out.append(f"{two(o.get('hours', 0))}:{two(o.get('minutes', 0))}-"
                   f"{two(c.get('hours', 0))}:{two(c.get('minutes', 0))}")
    return ",".join(out)


def schedule_signature(schedule) -> str:
    days = dict(schedule)
    return "|".join(day_signature(days.get(d)) for d in DAYS)


def is_pairs(value) -> bool:
    return isinstance(value, list) and all(isinstance(p, tuple) and len(p) == 2 for p in value)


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


STREET = r"(?P<street>[^,()\d]*[^\W\d_][^,()\d]*) (?P<number>\d{1,3}[a-z]?)"
POSTTOWN = r"(?P<postcode>\d{5}) (?P<town>[^,\d]*[^\W\d_][^,\d]*)"
ADDRESS_FORMS = {
    "street": re.compile(rf"{STREET}, {POSTTOWN}"),
    "state": re.compile(rf"{STREET}, {POSTTOWN}, (?P<state>[^,]+), Germany"),
    "state_district": re.compile(
        rf"{STREET} (?P<district>[^,()\d]+), {POSTTOWN}, (?P<state>[^,]+), Germany"),
    "state_parenthesised": re.compile(
        rf"\((?P<district>[^,()\d]+)\), {POSTTOWN}, (?P<state>[^,]+), Germany"),
    "place": re.compile(rf"(?P<place>[^,\d]+), (?P<street>[^,\d]+), {POSTTOWN}"),
    "town": re.compile(POSTTOWN),
}


def address_form(address: str):
    forms = [f for f, rx in ADDRESS_FORMS.items() if rx.fullmatch(address)]
    # "state" and "state_district" may both match when the street has words
    # after a number; the district form is the one with a district.
    if "state" in forms and "state_district" in forms:
        forms.remove("state_district")
    if len(forms) != 1:
        return None, None
    m = ADDRESS_FORMS[forms[0]].fullmatch(address)
    return forms[0], m


def minutes_of(time) -> int:
    t = dict(time)
    return t["hours"] * 60 + t["minutes"]


def audit(data: bytes) -> list:
    """Every broken convention of the document as (name, detail); empty when
    the document holds every one."""
    broken = []

    def need(ok, name, detail=""):
        if not ok:
            broken.append((name, detail))
        return ok

    # --- the text itself ----------------------------------------------------
    need(len(data) == EXPECT["bytes"], "byte count", f"{len(data)} bytes, want {EXPECT['bytes']}")
    need(not data.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
    need(b"\r" not in data, "no carriage return")
    need(b"\\" not in data, "no backslash")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        need(False, "UTF-8", str(e))
        return broken
    need(len(text) == EXPECT["characters"], "character count",
         f"{len(text)} characters, want {EXPECT['characters']}")
    need(text.endswith("\n"), "final newline")
    lines = text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")
    need(len(lines) == EXPECT["lines"], "line count", f"{len(lines)} lines, want {EXPECT['lines']}")
    need(bool(lines) and lines[0] == "[", "first line is [")
    need(bool(lines) and lines[-1] == "]", "last line is ]")
    bad_end = [i + 1 for i, l in enumerate(lines) if l != l.rstrip(" \t")]
    need(not bad_end, "no line ends in a space or tab", f"lines {bad_end[:5]}")
    bad_indent = [i + 1 for i, l in enumerate(lines) if l.lstrip("\t").startswith(" ")]
    need(not bad_indent, "no space indentation", f"lines {bad_indent[:5]}")
    controls = [c for c in text if ord(c) < 32 and c not in "\t\n"]
    need(not controls, "no control characters")

    try:
        doc = json.loads(text, object_pairs_hook=lambda pairs: list(pairs))
    except json.JSONDecodeError as e:
        need(False, "valid JSON", str(e))
        return broken
    if not need(isinstance(doc, list), "top level is an array"):
        return broken
    need(len(doc) == EXPECT["entries"], "entry count", f"{len(doc)} entries")
    if not all(is_pairs(e) for e in doc):
        need(False, "every entry is an object")
        return broken
    n_exp = EXPECT["expanded"]
    expanded, compact = doc[:n_exp], doc[n_exp:]

    # --- keys ---------------------------------------------------------------
    before_keys = len(broken)
    for i, e in enumerate(expanded, 1):
        need([k for k, _ in e] == EXPANDED_KEYS, "expanded key order", f"entry {i}: {[k for k, _ in e]}")
    phone_rows = set()
    for i, e in enumerate(compact, 1):
        keys = [k for k, _ in e]
        if "phone" in keys:
            phone_rows.add(i)
        need(keys in (COMPACT_KEYS, [k for k in COMPACT_KEYS if k != "phone"]),
             "compact key order", f"entry {n_exp + i}: {keys}")
    entries = [dict(e) for e in doc]
    scheds = []
    for i, e in enumerate(entries, 1):
        s = e.get("schedule")
        if not need(is_pairs(s), "schedule is an object", f"entry {i}"):
            s = []
        days = [d for d, _ in s]
        need(days == [d for d in DAYS if d in days], "day key order", f"entry {i}: {days}")
        need(set(days) <= set(DAYS), "only day keys in a schedule", f"entry {i}: {days}")
        for day, dv in s:
            if not need(is_pairs(dv) and [k for k, _ in dv] == ["closed", "rules"],
                        "day keys closed, rules", f"entry {i} {day}"):
                continue
            d = dict(dv)
            need(isinstance(d["closed"], bool), "closed is a boolean", f"entry {i} {day}")
            if not need(isinstance(d["rules"], list), "rules is an array", f"entry {i} {day}"):
                continue
            for rule in d["rules"]:
                if not need(is_pairs(rule) and [k for k, _ in rule] == ["openingTime", "closingTime"],
                            "rule keys openingTime, closingTime", f"entry {i} {day}"):
                    continue
                for _, t in rule:
                    ok = is_pairs(t) and [k for k, _ in t] == ["hours", "minutes"] and all(
                        isinstance(v, int) and not isinstance(v, bool) for _, v in t)
                    need(ok, "time keys hours, minutes with integers", f"entry {i} {day}")
        scheds.append(s)
    for i, e in enumerate(entries, 1):
        for k in ("name", "address", "email", "token", "googlePlaceId", "phone"):
            if k in e:
                need(isinstance(e[k], str), "texts are strings", f"entry {i} {k}")
    if len(broken) > before_keys:
        return broken

    # --- layout: the text is exactly the canonical writing of its content ---
    canonical = render(doc, n_exp)
    if not need(canonical == text, "layout"):
        for no, (a, b) in enumerate(zip(text.split("\n"), canonical.split("\n")), 1):
            if a != b:
                broken[-1] = ("layout", f"line {no}: {a!r}, want {b!r}")
                break

    # --- letters --------------------------------------------------------------
    letters = Counter(c for c in text if not c.isascii())
    need(dict(letters) == EXPECT["letters"], "non-ASCII letters",
         f"{dict(letters)}, want {EXPECT['letters']}")
    name_letters = {c for e in entries for c in e["name"] if not c.isascii()}
    addr_letters = {c for e in entries for c in e["address"] if not c.isascii()}
    need(name_letters == EXPECT["name_letters"], "letters of names", str(sorted(name_letters)))
    need(addr_letters == EXPECT["address_letters"], "letters of addresses", str(sorted(addr_letters)))
    need(sum(e["address"].count("ß") for e in entries) == text.count("ß"), "ß only in addresses")
    for k in ("email", "phone", "googlePlaceId", "token"):
        need(all(e[k].isascii() for e in entries if k in e), f"{k} is ASCII")

    # --- names ----------------------------------------------------------------
    names = [e["name"] for e in entries]
    need(len(set(names)) == len(names), "names distinct")
    need(len({n.casefold() for n in names}) == len(names), "names distinct ignoring case")
    for n in names:
        need(5 <= len(n) <= 37, "name length 5 to 37", n)
        need(n == n.strip() and "  " not in n, "name spacing", repr(n))
        need(not any(c.isdigit() for c in n), "no digits in names", n)
        need(all(c.isalpha() or c == " " or c in EXPECT["name_punctuation"] for c in n),
             "name characters", n)
    used = {c for n in names for c in n if c in EXPECT["name_punctuation"]}
    need(used == EXPECT["name_punctuation"], "name punctuation all used", str(sorted(used)))
    ali_name, ali_pos = EXPECT["alibaba"]
    ali = [i + 1 for i, n in enumerate(names) if n == ali_name]
    need(ali == [ali_pos], "ALIBABA position", str(ali))
    for i, s in enumerate(scheds, 1):
        days = [d for d, _ in s]
        want = list(DAYS[:6]) if i == ali_pos else list(DAYS)
        need(days == want, "day keys per entry", f"entry {i}: {len(days)} days")

    # --- addresses ------------------------------------------------------------
    forms_exp, forms_cmp = [], Counter()
    zero_postcode = False
    for i, e in enumerate(entries, 1):
        a = e["address"]
        need(25 <= len(a) <= 76, "address length 25 to 76", a)
        form, m = address_form(a)
        need(form is not None, "address form", a)
        if m:
            zero_postcode |= m.group("postcode").startswith("0")
            if "state" in m.groupdict():
                need(m.group("state") in STATES, "federal state", a)
        if i <= n_exp:
            forms_exp.append(form)
        else:
            forms_cmp[form] += 1
    need(forms_exp[:25] == ["street"] * 25, "expanded addresses 1-25 street form",
         str(Counter(forms_exp[:25])))
    tail = Counter(forms_exp[25:])
    need(len(forms_exp) == 35 and tail == Counter({"state": 6, "state_district": 3, "state_parenthesised": 1}),
         "expanded addresses 26-35 with state and country", str(dict(tail)))
    need(forms_cmp == Counter({"street": 22, "place": 1, "town": 1}), "compact address forms",
         str(dict(forms_cmp)))
    need(zero_postcode, "a postcode beginning with 0")

    # --- e-mail aliases -------------------------------------------------------
    email_rx = re.compile(r"info\+(?P<tag>[A-Za-z]+)@(?P<domain>[a-z-]+(\.[a-z-]+)+)")
    domains = set()
    tags = []
    for e in entries:
        m = email_rx.fullmatch(e["email"])
        need(m is not None, "e-mail form", e["email"])
        need(20 <= len(e["email"]) <= 42, "e-mail length 20 to 42", e["email"])
        need(not any(c.isdigit() for c in e["email"]), "no digits in e-mail", e["email"])
        if m:
            domains.add(m.group("domain"))
        tags.append(m.group("tag") if m else "")
    need(len(domains) == 1, "one mail domain", str(sorted(domains)))
    for e, tag in zip(entries[n_exp:], tags[n_exp:]):
        need(tag == compact_tag(e["name"]), "compact e-mail tag", f"{e['name']}: {tag}")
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
    need(restaurant == EXPECT["dropfirst_restaurant"], "tags dropping Restaurant", str(restaurant))
    need(plain_o == EXPECT["other_plain_o"], "tags writing ö as o", str(plain_o))
    need(capital == EXPECT["other_capital"], "tags keeping a capital", str(capital))

    # --- phones, place identifiers, tokens ---------------------------------------
    phones = [e["phone"] for e in entries if "phone" in e]
    need(len(phones) == EXPECT["phones"], "phone count", str(len(phones)))
    need(all("phone" not in e for e in entries[:n_exp]), "phones only in the compact block")
    groups = Counter()
    for p in phones:
        m = re.fullmatch(r"\+49 (1\d{2,3}) (\d{7,8})", p)
        if need(m is not None and len(p) in (15, 16), "phone form", p):
            groups[(len(m.group(1)), len(m.group(2)))] += 1
    need(dict(groups) == EXPECT["phone_groups"], "phone groupings", str(dict(groups)))
    need(phone_rows == ROSTER_PHONE_ROWS, "phones in the roster's rows", str(sorted(phone_rows)))
    for e in entries[n_exp:]:
        need("googlePlaceId" not in e and "token" not in e, "no place id or token in the roster block")
    for e in entries[:n_exp]:
        need(re.fullmatch(r"[A-Za-z0-9_-]{27}", e["googlePlaceId"]) is not None,
             "place identifier form", e["googlePlaceId"])
        tok = e["token"]
        segs = tok.split(".")
        ok = len(segs) == 3 and all(re.fullmatch(r"[A-Za-z0-9_-]+", s) for s in segs)
        if need(ok, "token form", tok[:40]):
            need(len(segs[0]) == 36 and 90 <= len(segs[1]) <= 115 and len(segs[2]) == 43,
                 "token segment lengths", str([len(s) for s in segs]))
            need(171 <= len(tok) <= 196, "token length", str(len(tok)))
            try:
                pad = lambda s: s + "=" * (-len(s) % 4)
                header = base64.urlsafe_b64decode(pad(segs[0]))
                json.loads(header)
                json.loads(base64.urlsafe_b64decode(pad(segs[1])))
                need(len(header) == 27, "token header of 27 bytes")
            except ValueError:
                need(False, "token segments decode to JSON", tok[:40])

    # --- opening hours --------------------------------------------------------------
    days_total = closed_total = one_rule = two_rule = 0
    two_rule_entries = Counter()
    overnight = Counter()
    overnight_entries = [set(), set()]
    minute15 = 0
    per_entry = Counter()
    per_weekday = Counter({d: 0 for d in DAYS})
    for i, s in enumerate(scheds, 1):
        block = 0 if i <= n_exp else 1
        closed_here = 0
        for day, dv in s:
            days_total += 1
            d = dict(dv)
            rules = d["rules"]
            if d["closed"]:
                closed_total += 1
                closed_here += 1
                per_weekday[day] += 1
                need(not rules, "closed days have no rules", f"entry {i} {day}")
                continue
            need(len(rules) >= 1, "open days have rules", f"entry {i} {day}")
            need(len(rules) <= 2, "at most two rules a day", f"entry {i} {day}")
            if len(rules) == 1:
                one_rule += 1
            elif len(rules) == 2:
                two_rule += 1
                two_rule_entries[i] += 1
                need(block == 0, "two-rule days only in the expanded block", f"entry {i} {day}")
                (o1, c1), (o2, c2) = [[minutes_of(t) for _, t in r] for r in rules]
                need(o1 < c1 < o2 and 120 <= o2 - c1 <= 240, "break of 2 to 4 hours",
                     f"entry {i} {day}")
            for rule in rules:
                (_, ot), (_, ct) = rule
                for t in (ot, ct):
                    h, mi = dict(t)["hours"], dict(t)["minutes"]
                    need(0 <= h <= 23, "hours 0 to 23", f"entry {i} {day}")
                    need(mi in (0, 30, 15), "minutes 0, 30 or 15", f"entry {i} {day}")
                    minute15 += mi == 15
                o, c = minutes_of(ot), minutes_of(ct)
                need(o != c, "no rule opens and closes at once", f"entry {i} {day}")
                if c < o:
                    overnight[tuple(dict(ct).values())] += 1
                    overnight_entries[block].add(i)
        per_entry[closed_here] += 1
    need(days_total == EXPECT["day_objects"], "day objects", str(days_total))
    need(closed_total == EXPECT["closed_days"], "closed days", str(closed_total))
    need(one_rule == EXPECT["one_rule_days"], "one-rule days", str(one_rule))
    need(two_rule == EXPECT["two_rule_days"], "two-rule days", str(two_rule))
    need(len(two_rule_entries) == EXPECT["two_rule_entries"], "entries with two-rule days",
         str(len(two_rule_entries)))
    need(dict(overnight) == EXPECT["overnight"], "rules past midnight", str(dict(overnight)))
    need(tuple(len(s) for s in overnight_entries) == EXPECT["overnight_entries"],
         "entries with rules past midnight", str([sorted(s) for s in overnight_entries]))
    need(minute15 == 1, "one time at a quarter past", str(minute15))
    need(dict(per_entry) == EXPECT["closed_per_entry"], "closed days per entry", str(dict(per_entry)))
    need(dict(per_weekday) == EXPECT["closed_per_weekday"], "closed days per weekday",
         str(dict(per_weekday)))

    # --- the roster ------------------------------------------------------------
    sigs = [schedule_signature(s) for s in scheds[n_exp:]]
    need(len(sigs) == len(ROSTER_SIGNATURES), "roster size", str(len(sigs)))
    for row, (got, want) in enumerate(zip(sigs, ROSTER_SIGNATURES), 1):
        need(got == want, "roster signatures", f"row {row}: {got}")
    return broken


def roster_rows(entries) -> list:
    rows = []
    for entry in entries[EXPECT["expanded"]:]:
        e = dict(entry)
        phone = json_text(e["phone"]) if "phone" in e else "std::nullopt"
        rows.append("{%s, %s, %s, %s, %s}," % (
            json_text(e["name"]), json_text(e["address"]), json_text(e["email"]), phone,
            json_text(schedule_signature(e["schedule"]))))
    return rows


def report(broken) -> None:
    for name, detail in broken:
        print(f"broken: {name}" + (f" ({detail})" if detail else ""), file=sys.stderr)


def main() -> int:
    parser = argparse.ArgumentParser(description="Generate the phase-1 registry document.")
    parser.add_argument("--roster", action="store_true", help="print the C++ roster rows")
    parser.add_argument("--check", metavar="FILE", help="only audit FILE")
    parser.add_argument("--output", metavar="FILE", default=str(DOCUMENT),
                        help="where to write the document")
    args = parser.parse_args()

    if args.check:
        try:
            data = Path(args.check).read_bytes()
        except OSError as e:
            print(f"cannot read {args.check}: {e.strerror}", file=sys.stderr)
            return 2
        broken = audit(data)
        report(broken)
        if not broken:
            print(f"{args.check}: every property holds")
        return 1 if broken else 0

    entries = build_entries()
    text = render(entries, EXPECT["expanded"])
    broken = audit(text.encode("utf-8"))
    if broken:
        report(broken)
        print(f"{len(broken)} broken; nothing written", file=sys.stderr)
        return 1
    if args.roster:
        sys.stdout.write("\n".join(roster_rows(entries)) + "\n")
        return 0
    Path(args.output).write_bytes(text.encode("utf-8"))
    print(f"wrote {args.output}: {len(text.encode('utf-8'))} bytes, {len(text)} characters, "
          f"{text.count(chr(10))} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
