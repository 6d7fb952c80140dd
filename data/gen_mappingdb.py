#!/usr/bin/env python3
"""Writes MappingDB.sql, the source of the measurement dictionary MappingDB.db.

    python3 data/gen_mappingdb.py > data/MappingDB.sql

The generated file is committed, so the build only needs the sqlite3 shell. Every ID is
chosen here and only here; README-MappingDB.md explains the ranges.
"""

import sys

USER_VERSION = 6

# ---------------------------------------------------------------------------------------------
# Data classes of the Nova devices (the number is the device's class ordinal plus one).
DATA_CLASSES = [
    (1, "200 ms (10 Perioden)"),
    (2, "3 s (150 Perioden)"),
    (3, "10 min"),
    (4, "2 h"),
    (5, "1 s"),
    (6, "N s"),
    (7, "N min"),
    (8, "10 s (Frequenz)"),
    (9, "Schrieb A (Oszillogramm)"),
    (10, "Schrieb B (Halbperioden-Effektivwerte)"),
    (11, "Ereignisse"),
    (12, "Ereignisse MVI-K"),
    (13, "Trigger"),
]
C_STD = [1, 2, 3, 4]            # interval records with the full voltage and current blocks
C_SEC = [5, 6, 7]               # one-second, N-second and N-minute records
C_ALL = C_STD + C_SEC
C_FB = [3, 4, 5, 6, 7]          # records that carry frequency bands
C_EVT, C_MVIK_EVT, C_TRG = 11, 12, 13

LANGUAGES = ["German", "English", "Chinese", "French", "Polish", "Czech", "Dutch", "Italian"]

# ---------------------------------------------------------------------------------------------
# Value groups (word of TMvValGrp less "val", in declared order) with their main group and texts.
VALUE_GROUPS = [
    ("unknown", "S", "Unbekannt", "Unknown"),
    ("cnt", "S", "Zähler", "Counters"),
    ("tsum", "S", "Zeitsummen", "Time sums"),
    ("recchrm", "S", "Schrieb C Harmonische", "Record C harmonics"),
    ("frq", "F", "Frequenz", "Frequency"),
    ("fext", "F", "Frequenz Extremwerte", "Frequency extremes"),
    ("ule", "U", "Leiter-Erd-Spannungen", "Phase-to-earth voltages"),
    ("ull", "U", "Leiter-Leiter-Spannungen", "Line-to-line voltages"),
    ("uext_le", "U", "Extremwerte Leiter-Erd-Spannungen", "Extremes of phase-to-earth voltages"),
    ("uext_ll", "U", "Extremwerte Leiter-Leiter-Spannungen", "Extremes of line-to-line voltages"),
    ("thdu", "U", "THD Spannung", "Voltage THD"),
    ("thduextr", "U", "THD Spannung Extremwerte", "Voltage THD extremes"),
    ("pwhdu", "U", "PWHD Spannung", "Voltage PWHD"),
    ("pst", "U", "Kurzzeitflicker", "Short-term flicker"),
    ("pstext", "U", "Flicker Extremwerte", "Flicker extremes"),
    ("plt", "U", "Langzeitflicker", "Long-term flicker"),
    ("uu", "U", "Spannungsunsymmetrie", "Voltage unbalance"),
    ("us", "U", "Signalspannungen", "Mains signalling voltages"),
    ("usext", "U", "Signalspannungen Extremwerte", "Mains signalling voltage extremes"),
    ("hrmuo", "U", "Ungerade Spannungsharmonische", "Odd voltage harmonics"),
    ("hrmue", "U", "Gerade Spannungsharmonische", "Even voltage harmonics"),
    ("mhrmu", "U", "Spannungsharmonische Maxima", "Voltage harmonic maxima"),
    ("ihrmu", "U", "Spannungs-Zwischenharmonische", "Voltage interharmonics"),
    ("phrmu", "U", "Phasenwinkel Spannungsharmonische", "Voltage harmonic angles"),
    ("fbandu", "U", "Frequenzbänder Spannung 2..9 kHz", "Voltage frequency bands 2..9 kHz"),
    ("il", "I", "Leiterströme", "Phase currents"),
    ("iext", "I", "Strom Extremwerte", "Current extremes"),
    ("i_rcm", "I", "Differenzströme", "Residual currents"),
    ("thdi", "I", "THD Strom", "Current THD"),
    ("thdiextr", "I", "THD Strom Extremwerte", "Current THD extremes"),
    ("thci", "I", "Oberschwingungsströme", "Harmonic currents"),
    ("tddi", "I", "TDD Strom", "Current TDD"),
    ("pwhdi", "I", "PWHD Strom", "Current PWHD"),
    ("ui", "I", "Stromunsymmetrie", "Current unbalance"),
    ("fac", "I", "K-Faktoren", "K factors"),
    ("hrmio", "I", "Ungerade Stromharmonische", "Odd current harmonics"),
    ("hrmie", "I", "Gerade Stromharmonische", "Even current harmonics"),
    ("hrmircme", "I", "Gerade Differenzstrom-Harmonische", "Even residual current harmonics"),
    ("hrmircmo", "I", "Ungerade Differenzstrom-Harmonische", "Odd residual current harmonics"),
    ("mhrmi", "I", "Stromharmonische Maxima", "Current harmonic maxima"),
    ("ihrmi", "I", "Strom-Zwischenharmonische", "Current interharmonics"),
    ("phrmi", "I", "Phasenwinkel Stromharmonische", "Current harmonic angles"),
    ("hrmui", "I", "Harmonische Strom-Spannung", "Harmonic current-voltage"),
    ("fbandi", "I", "Frequenzbänder Strom 2..9 kHz", "Current frequency bands 2..9 kHz"),
    ("ircmo", "I", "Differenzstrom ungerade", "Residual current odd"),
    ("ircme", "I", "Differenzstrom gerade", "Residual current even"),
    ("pwrp", "P", "Wirkleistung", "Active power"),
    ("hrmp", "P", "Harmonische Wirkleistung", "Harmonic active power"),
    ("pwrq", "P", "Blindleistung", "Reactive power"),
    ("hrmq", "P", "Harmonische Blindleistung", "Harmonic reactive power"),
    ("pwrs", "P", "Scheinleistung", "Apparent power"),
    ("hrms", "P", "Harmonische Scheinleistung", "Harmonic apparent power"),
    ("pext", "P", "Leistung Extremwerte", "Power extremes"),
    ("ang", "P", "Phasenwinkel", "Phase angles"),
    ("hrmang", "P", "Phasenwinkel Harmonische", "Harmonic phase angles"),
    ("cosphi", "P", "cos phi", "cos phi"),
    ("pf", "P", "Leistungsfaktor", "Power factor"),
    ("qf", "P", "Blindleistungsfaktor", "Reactive power factor"),
    ("engp", "E", "Wirkenergie", "Active energy"),
    ("engq", "E", "Blindenergie", "Reactive energy"),
    ("engpin", "E", "Wirkenergie Bezug", "Active energy import"),
    ("engpout", "E", "Wirkenergie Lieferung", "Active energy export"),
    ("engqin", "E", "Blindenergie Bezug", "Reactive energy import"),
    ("engqout", "E", "Blindenergie Lieferung", "Reactive energy export"),
    ("engs", "E", "Scheinenergie", "Apparent energy"),
    ("engsin", "E", "Scheinenergie Bezug", "Apparent energy import"),
    ("engsout", "E", "Scheinenergie Lieferung", "Apparent energy export"),
    ("engqdist", "E", "Verzerrungsenergie", "Distortion energy"),
    ("engtanphi", "E", "tan phi Energie", "Energy tan phi"),
    ("bin", "S", "Binärsignale", "Binary signals"),
    ("cond", "S", "Zustände", "States"),
    ("susz", "S", "Summenzähler", "Totalisers"),
    ("day", "S", "Tageswerte", "Daily values"),
    ("temp", "S", "Temperatur", "Temperature"),
    ("ana", "S", "Analogeingänge", "Analogue inputs"),
    ("hide", "S", "Verborgen", "Hidden"),
]
assert len(VALUE_GROUPS) == 76

MAIN_GROUPS = [("F", "Frequenz", "Frequency"), ("U", "Spannung", "Voltage"), ("I", "Strom", "Current"),
               ("P", "Leistung", "Power"), ("E", "Energie", "Energy"), ("S", "Sonstiges", "Other")]

# ---------------------------------------------------------------------------------------------
# ID scheme (see README-MappingDB.md).
def nova_id(grp, vec, order, idx):
    return (grp << 24) | (vec << 16) | (order << 8) | idx


MAIN_ROWS = []       # (ID, Short, Unit, Grouping, Phase, number)
TEXTS = {}           # ID -> (Syno, German, English)
NOVA_ROWS = []       # (ID, NovaID, DataType, DataClass)
VIRTUAL_ROWS = []    # (ID, DataType, DataClass)
MVIK_ROWS = {v: [] for v in ("U2", "I2", "U3", "I3", "I4")}   # (ID, mvik_id, DataType, DataClass)
PARA_ROWS = []
TORNET_ROWS = []     # (ID, tornet_id, Struct, Offset)
SYMBOLS = {}         # lower-case symbol -> ID (quantity rows only)


def add_main(mid, short, unit, grouping, phase, number, de, en, syno=None, unique=True):
    assert mid not in TEXTS, mid
    assert all(c.isalnum() or c == "_" for c in short) and short.isascii(), short
    if unique:
        assert short.lower() not in SYMBOLS, short
        SYMBOLS[short.lower()] = mid
    MAIN_ROWS.append((mid, short, unit, grouping, phase, number))
    TEXTS[mid] = (syno if syno is not None else short, de, en)
    return mid


class Block:
    """Hands out the MAIN IDs of one range in order."""

    def __init__(self, first, last):
        self.next, self.last = first, last

    def take(self):
        assert self.next <= self.last, "ID range exhausted"
        self.next += 1
        return self.next - 1


class Vector:
    """Hands out the Nova IDs of one group-1 vector in order."""

    def __init__(self, vec):
        self.vec, self.idx = vec, 1

    def take(self):
        assert self.idx < 256
        self.idx += 1
        return nova_id(1, self.vec, 0, self.idx - 1)


def quantity(block, vector, short, unit, grouping, phase, dtype, classes, de, en):
    mid = add_main(block.take(), short, unit, grouping, phase, None, de, en)
    nid = vector.take()
    for c in classes:
        NOVA_ROWS.append((mid, nid, dtype, c))
    return mid


PH_LE = [("1", "L1", "L1"), ("2", "L2", "L2"), ("3", "L3", "L3")]
PH_LL = [("12", "12", "L1-L2"), ("23", "23", "L2-L3"), ("31", "31", "L3-L1")]

# --- frequency and voltages: MAIN 1000..1999, vector 0x01 and 0x02 -----------------------------
B = Block(1000, 1999)
V1, V2 = Vector(0x01), Vector(0x02)
quantity(B, V1, "f", "Hz", "frq", "None", "float32", C_ALL + [8, 10], "Frequenz", "Frequency")
for s, ph, t in PH_LE:
    quantity(B, V1, f"u{s}", "V", "ule", ph, "float32", C_ALL + [9, 10],
             f"Leiter-Erd-Spannung {t}", f"Phase-to-earth voltage {t}")
quantity(B, V1, "u0", "V", "ule", "N", "float32", C_ALL + [9, 10],
         "Neutralleiter-Erd-Spannung", "Neutral-to-earth voltage")
for s, ph, t in PH_LL:
    quantity(B, V1, f"u{s}", "V", "ull", ph, "float32", C_ALL + [9, 10],
             f"Leiter-Leiter-Spannung {t}", f"Line-to-line voltage {t}")
for s, ph, t in PH_LE + [("0", "N", "N")] + PH_LL:
    grp = "ull" if len(s) == 2 else "ule"
    quantity(B, V1, f"u{s}m", "V", grp, ph, "float32", C_ALL,
             f"Spannung {t} Grundschwingung", f"Voltage {t} fundamental")
    quantity(B, V1, f"u{s}p", "°", "ang", ph, "float32", C_ALL,
             f"Spannung {t} Phasenwinkel Grundschwingung", f"Voltage {t} fundamental angle")
for s, de, en in [("ps", "Mitsystem", "positive sequence"), ("ns", "Gegensystem", "negative sequence"),
                  ("zs", "Nullsystem", "zero sequence")]:
    quantity(B, V1, f"u{s}m", "V", "ule", "123", "float32", C_ALL,
             f"Spannung {de} Betrag", f"Voltage {en} magnitude")
    quantity(B, V1, f"u{s}p", "°", "ang", "123", "float32", C_ALL,
             f"Spannung {de} Winkel", f"Voltage {en} angle")
quantity(B, V1, "u_u2", "%", "uu", "123", "float32", C_ALL,
         "Spannungsunsymmetrie Gegensystem", "Voltage unbalance negative sequence")
quantity(B, V1, "u_u0", "%", "uu", "123", "float32", C_ALL,
         "Spannungsunsymmetrie Nullsystem", "Voltage unbalance zero sequence")
for s, ph, t in PH_LE + [("0", "N", "N")] + PH_LL:
    quantity(B, V2, f"u{s}_thd", "%", "thdu", ph, "float32", C_ALL,
             f"THD Spannung {t}", f"Voltage THD {t}")
for s, ph, t in PH_LE + [("0", "N", "N")] + PH_LL:
    quantity(B, V2, f"u{s}_pwhd", "%", "pwhdu", ph, "float32", C_ALL,
             f"PWHD Spannung {t}", f"Voltage PWHD {t}")
for s, ph, t in PH_LE + PH_LL:
    quantity(B, V2, f"pst{s}", "", "pst", ph, "float32", [3],
             f"Kurzzeitflicker Pst {t}", f"Short-term flicker Pst {t}")
for s, ph, t in PH_LE + PH_LL:
    quantity(B, V2, f"plt{s}", "", "plt", ph, "float32", [3, 4],
             f"Langzeitflicker Plt {t}", f"Long-term flicker Plt {t}")
for s, ph, t in PH_LE + PH_LL:
    quantity(B, V2, f"pinst{s}", "", "pst", ph, "float32", [1],
             f"Momentanflicker {t}", f"Instantaneous flicker {t}")
for s, ph, t in PH_LE + [("n", "N", "N")] + PH_LL:
    quantity(B, V2, f"us{s}", "V", "us", ph, "float32", [1, 2],
             f"Signalspannung {t}", f"Mains signalling voltage {t}")
for kind, de, en in [("ULT", "Unterabweichung", "under-deviation"), ("UGT", "Überabweichung", "over-deviation")]:
    for s, ph, t in [("1E", "L1", "L1"), ("2E", "L2", "L2"), ("3E", "L3", "L3")] + PH_LL:
        grp = "ule" if s.endswith("E") else "ull"
        quantity(B, V2, f"{kind}{s}", "%", grp, ph, "float32", C_STD,
                 f"Spannung {t} {de}", f"Voltage {t} {en}")

# --- currents: MAIN 2000..2999, vectors 0x03 and 0x09 ----------------------------------------
B = Block(2000, 2999)
V3, V9 = Vector(0x03), Vector(0x09)
PH_I = PH_LE + [("0", "N", "N")]
for s, ph, t in PH_LE:
    quantity(B, V3, f"i{s}", "A", "il", ph, "float32", C_ALL + [9, 10], f"Strom {t}", f"Current {t}")
quantity(B, V3, "i0", "A", "il", "N", "float32", C_ALL + [9, 10], "Neutralleiterstrom", "Neutral current")
for s, ph, t in PH_I:
    quantity(B, V3, f"i{s}m", "A", "il", ph, "float32", C_ALL,
             f"Strom {t} Grundschwingung", f"Current {t} fundamental")
    quantity(B, V3, f"i{s}p", "°", "ang", ph, "float32", C_ALL,
             f"Strom {t} Phasenwinkel Grundschwingung", f"Current {t} fundamental angle")
for s, de, en in [("ps", "Mitsystem", "positive sequence"), ("ns", "Gegensystem", "negative sequence"),
                  ("zs", "Nullsystem", "zero sequence")]:
    quantity(B, V3, f"i{s}m", "A", "il", "123", "float32", C_ALL, f"Strom {de} Betrag", f"Current {en} magnitude")
    quantity(B, V3, f"i{s}p", "°", "ang", "123", "float32", C_ALL, f"Strom {de} Winkel", f"Current {en} angle")
quantity(B, V3, "i_u2", "%", "ui", "123", "float32", C_ALL,
         "Stromunsymmetrie Gegensystem", "Current unbalance negative sequence")
quantity(B, V3, "i_u0", "%", "ui", "123", "float32", C_ALL,
         "Stromunsymmetrie Nullsystem", "Current unbalance zero sequence")
for s, ph, t in PH_I:
    quantity(B, V3, f"i{s}_thd", "%", "thdi", ph, "float32", C_ALL, f"THD Strom {t}", f"Current THD {t}")
for s, ph, t in PH_I:
    quantity(B, V3, f"i{s}_thc", "A", "thci", ph, "float32", C_ALL,
             f"Gesamtoberschwingungsstrom {t}", f"Total harmonic current {t}")
for s, ph, t in PH_I:
    quantity(B, V3, f"i{s}_pwhd", "%", "pwhdi", ph, "float32", C_ALL, f"PWHD Strom {t}", f"Current PWHD {t}")
for s, ph, t in PH_I:
    quantity(B, V3, f"i{s}_phc", "A", "thci", ph, "float32", C_ALL,
             f"Teil-Oberschwingungsstrom {t}", f"Partial harmonic current {t}")
for s, ph, t in PH_I:
    quantity(B, V3, f"i{s}_k", "", "fac", ph, "float32", C_ALL, f"K-Faktor {t}", f"K factor {t}")
quantity(B, V9, "iR", "A", "i_rcm", "None", "float32", C_ALL + [9],
         "Differenzstrom (RCM)", "Residual current (RCM)")
quantity(B, V9, "iRR", "A", "i_rcm", "None", "float32", C_STD,
         "Fehlerstrom (FCM)", "Fault current (FCM)")
quantity(B, V9, "tc", "°C", "temp", "None", "float32", C_SEC, "Gerätetemperatur", "Device temperature")

# --- powers and energies: MAIN 3000..3999, vectors 0x06 and 0x07 --------------------------------
B = Block(3000, 3999)
V6, V7 = Vector(0x06), Vector(0x07)
PW_PH = [("l1_", "L1", "L1"), ("l2_", "L2", "L2"), ("l3_", "L3", "L3")]
POWERS = [
    ("p", "W", "pwrp", "Wirkleistung", "Active power"),
    ("q", "Var", "pwrq", "Blindleistung", "Reactive power"),
    ("s", "VA", "pwrs", "Scheinleistung", "Apparent power"),
    ("p1", "W", "pwrp", "Wirkleistung Grundschwingung", "Fundamental active power"),
    ("q1", "Var", "pwrq", "Blindleistung Grundschwingung", "Fundamental reactive power"),
    ("s1", "VA", "pwrs", "Scheinleistung Grundschwingung", "Fundamental apparent power"),
    ("phi", "°", "ang", "Phasenwinkel", "Phase angle"),
    ("d", "Var", "pwrq", "Verzerrungsleistung", "Distortion power"),
    ("pf", "", "pf", "Leistungsfaktor", "Power factor"),
    ("qf", "", "qf", "Blindleistungsfaktor", "Reactive power factor"),
    ("cosphi", "", "cosphi", "cos phi", "cos phi"),
    ("sinphi", "", "cosphi", "sin phi", "sin phi"),
]
for sym, unit, grp, de, en in POWERS:
    classes = C_ALL + ([10] if sym in ("p", "q", "phi") else [])
    for pre, ph, t in PW_PH:
        quantity(B, V6, f"{pre}{sym}", unit, grp, ph, "float32", C_ALL + ([10] if sym in ("p", "q") else []),
                 f"{de} {t}", f"{en} {t}")
    quantity(B, V6, sym, unit, grp, "123", "float32", classes, f"{de} gesamt", f"{en} total")
ENERGIES = [
    ("wt", "Wh", "engp", "Wirkenergie Saldo", "Active energy net"),
    ("wo", "Wh", "engpout", "Wirkenergie Lieferung", "Active energy export"),
    ("wi", "Wh", "engpin", "Wirkenergie Bezug", "Active energy import"),
    ("wrt", "Varh", "engq", "Blindenergie Saldo", "Reactive energy net"),
    ("wro", "Varh", "engqout", "Blindenergie Lieferung", "Reactive energy export"),
    ("wri", "Varh", "engqin", "Blindenergie Bezug", "Reactive energy import"),
]
for sym, unit, grp, de, en in ENERGIES:
    for s, ph, t in PH_LE:
        quantity(B, V7, f"{sym}{s}", unit, grp, ph, "float64", [3, 4, 5, 6, 7], f"{de} {t}", f"{en} {t}")
    quantity(B, V7, sym, unit, grp, "123", "float64", [3, 4, 5, 6, 7], f"{de} gesamt", f"{en} total")

# --- 10-minute extremes: MAIN 4000..4999, vector 0x08 ------------------------------------------
B = Block(4000, 4999)
V8 = Vector(0x08)
for mm, de, en in [("min", "Minimum", "minimum"), ("max", "Maximum", "maximum")]:
    quantity(B, V8, f"f10s{mm}", "Hz", "fext", "None", "extreme", [3],
             f"Frequenz 10 s {de}", f"Frequency 10 s {en}")
for s, ph, t in PH_LE + [("n", "N", "N")] + PH_LL:
    grp = "uext_ll" if len(s) == 2 else "uext_le"
    for mm, de, en in [("min", "Minimum", "minimum"), ("max", "Maximum", "maximum")]:
        quantity(B, V8, f"u{s}{mm}", "V", grp, ph, "extreme", [3], f"Spannung {t} {de}", f"Voltage {t} {en}")
for s, ph, t in PH_LE + PH_LL:
    quantity(B, V8, f"pinst{s}max", "", "pstext", ph, "extreme", [3],
             f"Momentanflicker {t} Maximum", f"Instantaneous flicker {t} maximum")
for s, ph, t in PH_LE + [("n", "N", "N")] + PH_LL:
    quantity(B, V8, f"us{s}max", "V", "usext", ph, "extreme", [3],
             f"Signalspannung {t} Maximum", f"Mains signalling voltage {t} maximum")
for s, ph, t in PH_LE + [("n", "N", "N")]:
    for mm, de, en in [("min", "Minimum", "minimum"), ("max", "Maximum", "maximum")]:
        quantity(B, V8, f"i{s}{mm}", "A", "iext", ph, "extreme", [3], f"Strom {t} {de}", f"Current {t} {en}")
for s, ph, t in PH_LE + [("", "123", "gesamt")]:
    for pq, unit, dep, enp in [("p", "W", "Wirkleistung", "Active power"), ("q", "Var", "Blindleistung", "Reactive power")]:
        for mm, de, en in [("min", "Minimum", "minimum"), ("max", "Maximum", "maximum")]:
            ten = "total" if t == "gesamt" else t
            quantity(B, V8, f"{pq}{s}{mm}", unit, "pext", ph, "extreme", [3],
                     f"{dep} {t} {de}", f"{enp} {ten} {en}")

# --- harmonics, interharmonics, bands: MAIN 10000..29999, group 2 ------------------------------
# The device's vectors: one per channel and family, the entry k in bits 8..15 (harmonic order 0..50,
# interharmonic group 0..49, frequency band k + 1); the record views compute these IDs themselves.
def harmonic_family(main_base, vectors, phases, sym_fmt, orders, unit, grp_fn, classes, de_fmt, en_fmt,
                    dtype="float32", entry=lambda n: n):
    assert len(vectors) == len(phases)
    for pi, (s, ph, t) in enumerate(phases):
        for n in orders:
            mid = add_main(main_base + pi * 100 + n, sym_fmt.format(s=s, n=n), unit, grp_fn(n), ph, n,
                           de_fmt.format(t=t, n=n), en_fmt.format(t=t, n=n))
            nid = nova_id(2, vectors[pi], entry(n), 0)
            for c in classes:
                NOVA_ROWS.append((mid, nid, dtype, c))


UPH = PH_LE + [("0", "N", "N")] + PH_LL          # seven voltage channels
IPH = PH_LE + [("0", "N", "N")]                   # four current channels
H = range(2, 51)
H_ALL = range(0, 51)                              # with DC and the fundamental
BAND = lambda n: n - 1
odd_even = lambda o, e: (lambda n: o if n % 2 else e)
harmonic_family(10000, [0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F], UPH, "u{s}h{n}", H_ALL, "%",
                odd_even("hrmuo", "hrmue"), C_STD, "Spannung {t} Harmonische {n}", "Voltage {t} harmonic {n}")
harmonic_family(11000, [0x11, 0x12, 0x13], PH_LE, "u{s}hp{n}", H, "°", lambda n: "phrmu", C_STD,
                "Spannung {t} Harmonische {n} Winkel", "Voltage {t} harmonic {n} angle")
harmonic_family(12000, [0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10], UPH, "u{s}ih{n}", range(0, 50), "%",
                lambda n: "ihrmu", C_STD,
                "Spannung {t} Zwischenharmonische {n}", "Voltage {t} interharmonic group {n}")
harmonic_family(13000, [0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A], UPH, "u{s}fb{n}", range(1, 36), "V",
                lambda n: "fbandu", C_FB, "Spannung {t} Frequenzband {n}", "Voltage {t} frequency band {n}",
                entry=BAND)
harmonic_family(20000, [0x25, 0x27, 0x29, 0x2B], IPH, "i{s}h{n}", H_ALL, "A", odd_even("hrmio", "hrmie"), C_STD,
                "Strom {t} Harmonische {n}", "Current {t} harmonic {n}")
harmonic_family(20400, [0x35], [("r", "None", "RCM")], "i{s}h{n}", H, "A", odd_even("hrmircmo", "hrmircme"),
                C_STD, "Differenzstrom Harmonische {n}", "Residual current harmonic {n}")
harmonic_family(21000, [0x2D, 0x2E, 0x2F], PH_LE, "i{s}hp{n}", H, "°", lambda n: "phrmi", C_STD,
                "Strom {t} Harmonische {n} Winkel", "Current {t} harmonic {n} angle")
harmonic_family(22000, [0x26, 0x28, 0x2A, 0x2C], IPH, "i{s}ih{n}", range(0, 50), "A", lambda n: "ihrmi", C_STD,
                "Strom {t} Zwischenharmonische {n}", "Current {t} interharmonic group {n}")
harmonic_family(23000, [0x30, 0x31, 0x32, 0x33], IPH, "i{s}fb{n}", range(1, 36), "A", lambda n: "fbandi", C_FB,
                "Strom {t} Frequenzband {n}", "Current {t} frequency band {n}", entry=BAND)

# --- events (class 11): MAIN 30000 + low byte of the device ID ---------------------------------
# (Nova IDs, symbol, unit of the value an event carries, EN 50160 group word, German, English): the
# unit of the quantity the event judges (an RVC's change in % of the declared voltage)
EVENTS = [
    ([0x01040011], "u", "V", "SVC", "Langsame Spannungsänderung", "Slow voltage variation"),
    ([0x01040013], "uhn", "%", "HN", "Oberschwingungsspannung", "Harmonic voltage"),
    ([0x01040015], "thd", "%", "THD", "Gesamtoberschwingungsgehalt THD", "Total harmonic distortion"),
    ([0x01040017], "uu", "%", "UU", "Spannungsunsymmetrie", "Voltage unbalance"),
    ([0x01040019], "pst", "", "Other", "Kurzzeitflicker", "Short-term flicker"),
    ([0x0104001B], "plt", "", "PLT", "Langzeitflicker", "Long-term flicker"),
    ([0x0104001D], "fc", "Hz", "FC", "Frequenzabweichung", "Frequency deviation"),
    ([0x0104001F], "us", "V", "US", "Signalspannung", "Mains signalling voltage"),
    ([0x01040021], "dipstart", "V", "VD", "Spannungseinbruch Beginn", "Voltage dip start"),
    ([0x01040023], "dip", "V", "VD", "Spannungseinbruch", "Voltage dip"),
    ([0x01040025], "swellstart", "V", "VS", "Spannungsüberhöhung Beginn", "Voltage swell start"),
    ([0x01040027], "swell", "V", "VS", "Spannungsüberhöhung", "Voltage swell"),
    ([0x01040029], "intstart", "V", "INT", "Versorgungsunterbrechung Beginn", "Supply interruption start"),
    ([0x0104002B], "int", "V", "INT", "Versorgungsunterbrechung", "Supply interruption"),
    ([0x0104002F, 0x01040033], "rvc", "%", "RVC", "Schnelle Spannungsänderung", "Rapid voltage change"),
    ([0x01040037], "rcm", "", "Other", "Differenzstrom-Zustand", "Residual current state"),
    ([0x01040039], "tmp", "", "Other", "Temperatur-Zustand", "Temperature state"),
]
for ids, sym, unit, grp, de, en in EVENTS:
    mid = add_main(30000 + (ids[0] & 0xFF), sym, unit, grp, "None", None, de, en)
    for nid in ids:
        NOVA_ROWS.append((mid, nid, "event", C_EVT))

# --- trigger bits (class 13): MAIN 31000 + bit, Nova ID 0x0105xxbb (xx = bit / 256) -----------
TRIGGERS = (
    "trgMsku1_uv_a trgMsku2_uv_a trgMsku3_uv_a trgMsku12_uv_a trgMsku23_uv_a trgMsku31_uv_a trgMsknu6 "
    "trgMsknu7 trgMsku1_uv_p trgMsku2_uv_p trgMsku3_uv_p trgMsku12_uv_p trgMsku23_uv_p trgMsku31_uv_p "
    "trgMsknu14 trgMsknu15 trgMsku1_ov_a trgMsku2_ov_a trgMsku3_ov_a trgMsku12_ov_a trgMsku23_ov_a "
    "trgMsku31_ov_a trgMsku0_ov_a trgMsknu23 trgMsku1_ov_p trgMsku2_ov_p trgMsku3_ov_p trgMsku12_ov_p "
    "trgMsku23_ov_p trgMsku31_ov_p trgMsku0_ov_p trgMsktrg_cmd trgMskups_uv_a trgMskups_ov_a "
    "trgMskuns_ov_a trgMskuzs_ov_a trgMskups_uv_p trgMskups_ov_p trgMskuns_ov_p trgMskuzs_ov_p "
    "trgMsku1_ev trgMsku2_ev trgMsku3_ev trgMsku12_ev trgMsku23_ev trgMsku31_ev trgMsku0_ev trgMsknu47 "
    "trgMsku1_sv trgMsku2_sv trgMsku3_sv trgMsku12_sv trgMsku23_sv trgMsku31_sv trgMsku0_sv trgMsknu55 "
    "trgMsku1p_sv trgMsku2p_sv trgMsku3p_sv trgMskf_sv trgMskf_uv_a trgMskf_ov_a trgMskf_uv_p "
    "trgMskf_ov_p trgmski1_uv_a trgmski2_uv_a trgmski3_uv_a trgMsknu67 trgmski1_uv_p trgmski2_uv_p "
    "trgmski3_uv_p trgMsknu71 trgmski1_ov_a trgmski2_ov_a trgmski3_ov_a trgmski0_ov_a trgmski1_ov_p "
    "trgmski2_ov_p trgmski3_ov_p trgmski0_ov_p trgmski1_sv trgmski2_sv trgmski3_sv trgmski0_sv "
    "trgMsknu84 trgMsknu85 trgMsknu86 trgMsknu87 trgMskbin1_rc trgMskbin2_rc trgMsknu90 trgMsknu91 "
    "trgMskbin1_fc trgMskbin2_fc trgMsknu94 trgMsknu95"
).split()
TRIGGERS += [f"trgMskBin{k}_r" for k in range(1, 17)] + [f"trgMskBin{k}_f" for k in range(1, 17)]
TRIGGERS += [f"trgMskbsvState{k}_r" for k in range(1, 33)]
TRIGGERS += [f"trgMskR{r}_{k}" for r in (5, 6, 7) for k in range(1, 33)]
assert len(TRIGGERS) == 256

CHANNEL_TXT = {"u1": ("U1", "U1"), "u2": ("U2", "U2"), "u3": ("U3", "U3"), "u12": ("U12", "U12"),
               "u23": ("U23", "U23"), "u31": ("U31", "U31"), "u0": ("UNE", "UNE"),
               "ups": ("U Mitsystem", "U positive sequence"), "uns": ("U Gegensystem", "U negative sequence"),
               "uzs": ("U Nullsystem", "U zero sequence"), "f": ("Frequenz", "Frequency"),
               "i1": ("I1", "I1"), "i2": ("I2", "I2"), "i3": ("I3", "I3"), "i0": ("IN", "IN"),
               "u1p": ("U1 Phasensprung", "U1 phase jump"), "u2p": ("U2 Phasensprung", "U2 phase jump"),
               "u3p": ("U3 Phasensprung", "U3 phase jump")}
KIND_TXT = {"uv_a": ("Unterschreitung absolut", "below absolute limit"),
            "uv_p": ("Unterschreitung relativ", "below relative limit"),
            "ov_a": ("Überschreitung absolut", "above absolute limit"),
            "ov_p": ("Überschreitung relativ", "above relative limit"),
            "ev": ("Hüllkurve", "envelope"), "sv": ("Sprung", "step change")}


def trigger_texts(word):
    """German and English designation of a trigger bit (word = name less 'trgMsk')."""
    low = word.lower()
    if low.startswith("bsvstate"):
        k, edge = low[8:].split("_")
        return f"Zustand {k} gesetzt", f"State {k} set"
    if low.startswith("bin"):
        k, edge = low[3:].split("_")
        de = {"r": "steigende Flanke", "f": "fallende Flanke", "rc": "Wechsel steigend",
              "fc": "Wechsel fallend"}[edge]
        en = {"r": "rising edge", "f": "falling edge", "rc": "rising change", "fc": "falling change"}[edge]
        return f"Binäreingang {k} {de}", f"Binary input {k} {en}"
    if low[0] == "r" and low[1].isdigit():
        r, k = low[1:].split("_")
        return f"Trigger-Register {r} Bit {k}", f"Trigger register {r} bit {k}"
    if low == "trg_cmd":
        return "Trigger per Befehl", "Trigger by command"
    chan, kind = low.split("_", 1)
    cde, cen = CHANNEL_TXT[chan]
    kde, ken = KIND_TXT[kind]
    return f"{cde} {kde}", f"{cen} {ken}"


for bit, name in enumerate(TRIGGERS):
    word = name[6:]
    if word.lower().startswith("nu"):
        continue            # unused bits of the mask carry no quantity
    sym = "trg" + word      # the external word of the trigger bit
    de, en = trigger_texts(word)
    mid = add_main(31000 + bit, sym, "", "cond", "None", None, de, en)
    NOVA_ROWS.append((mid, nova_id(1, 0x05, bit >> 8, bit & 0xFF), "bit32", C_TRG))

# --- computed quantities (morvane_virtual): MAIN 70000..79999 ----------------------------------
for pi, (pq, unit, grp, de, en) in enumerate([("p", "W", "hrmp", "Wirkleistung", "Active power"),
                                                ("q", "Var", "hrmq", "Blindleistung", "Reactive power"),
                                                ("s", "VA", "hrms", "Scheinleistung", "Apparent power")]):
    for li, (s, ph, t) in enumerate(PH_LE):
        for n in H:
            mid = add_main(70000 + (pi * 3 + li) * 100 + n, f"l{s}_{pq}_h{n}", unit, grp, ph, n,
                           f"{de} {t} Harmonische {n}", f"{en} {t} harmonic {n}")
            for c in C_STD:
                VIRTUAL_ROWS.append((mid, "float32", c))
for li, (s, ph, t) in enumerate(PH_LE):
    mid = add_main(71000 + li + 1, f"i{s}_tdd", "%", "tddi", ph, None,
                   f"TDD Strom {t}", f"Current TDD {t}")
    for c in C_ALL:
        VIRTUAL_ROWS.append((mid, "float32", c))

# --- MVI-K devices: quantities MAIN 40000..49999 (own rows only for their events) --------------
# mvik_id: 1..99 scalars, 100 * channel + order for harmonics (channel 1..3 voltage,
# 4..6 current), 999 the status word; events at 32768 + event number, the offset the event
# readers add (a start even, its end one above); each variant reads its own table.
MVIK_EVT_OFFSET = 32768
MVIK_SCALARS = [(1, "f"), (2, "u1"), (3, "u2"), (4, "u3"), (5, "u12"), (6, "u23"), (7, "u31"),
                (8, "u1_thd"), (9, "u2_thd"), (10, "u3_thd"), (11, "pst1"), (12, "pst2"), (13, "pst3"),
                (14, "plt1"), (15, "plt2"), (16, "plt3"), (17, "u_u2")]
MVIK_CURRENT = [(40, "i1"), (41, "i2"), (42, "i3"), (43, "i0"), (44, "i1_thd"), (45, "i2_thd"),
                (46, "i3_thd"), (50, "p"), (51, "q"), (52, "s"), (53, "pf"), (54, "cosphi")]
B = Block(40000, 49999)
MVIK_EVENTS = []
for ci, (ch, ph, t) in enumerate([("u1e", "L1", "U1E"), ("u2e", "L2", "U2E"), ("u3e", "L3", "U3E"),
                                  ("u12", "12", "U12"), ("u23", "23", "U23"), ("u31", "31", "U31")]):
    for ki, (kind, grp, de, en) in enumerate([("dip", "VD", "Einbruch", "dip"), ("swl", "VS", "Überhöhung", "swell")]):
        for end in ("", "x"):
            dex = " Ende" if end else " Beginn"
            enx = " end" if end else " start"
            mid = add_main(B.take(), f"mk{kind}_{ch}{end}", "", grp, ph, None,
                           f"MVI-K {de} {t}{dex}", f"MVI-K {en} {t}{enx}")
            MVIK_EVENTS.append((MVIK_EVT_OFFSET + ci * 4 + ki * 2 + (1 if end else 0), mid))
mid = add_main(B.take(), "mkint", "", "INT", "123", None, "MVI-K Unterbrechung Beginn", "MVI-K interruption start")
MVIK_EVENTS.append((MVIK_EVT_OFFSET + 30, mid))
mid = add_main(B.take(), "mkintx", "", "INT", "123", None, "MVI-K Unterbrechung Ende", "MVI-K interruption end")
MVIK_EVENTS.append((MVIK_EVT_OFFSET + 31, mid))
mid = add_main(B.take(), "mkstatus", "", "cond", "None", None, "MVI-K Statuswort", "MVI-K status word")
MVIK_STATUS = mid
# The duration message carries the length of the last fast event; its number is the hardware's
# (43 for the U variants, 32 for the I variants). Binary-input messages go by the symbol BinInput.
MVIK_DURA = add_main(B.take(), "mkdura", "", "Sys", "None", None, "MVI-K Ereignisdauer", "MVI-K event duration")
MVIK_DURA_NUM = {"U": 43, "I": 32}
MVIK_BIN = add_main(B.take(), "BinInput", "", "Bin", "None", None, "MVI-K Binäreingänge", "MVI-K binary inputs")
MVIK_BIN_NUM = 40

for variant in MVIK_ROWS:
    rows = MVIK_ROWS[variant]
    for kid, sym in MVIK_SCALARS + (MVIK_CURRENT if variant[0] == "I" else []):
        rows.append((SYMBOLS[sym], kid, "Float32", 3))
    for ci, ch in enumerate(["1", "2", "3"] + (["i1", "i2", "i3"] if variant[0] == "I" else [])):
        for n in range(2, 26):
            sym = f"u{ch}h{n}" if ch.isdigit() else f"{ch}h{n}"
            rows.append((SYMBOLS[sym], 100 * (ci + 1) + n, "Float32", 3))
    for kid, emid in MVIK_EVENTS:
        rows.append((emid, kid, "Word", C_MVIK_EVT))
    rows.append((MVIK_DURA, MVIK_EVT_OFFSET + MVIK_DURA_NUM[variant[0]], "Float32", C_MVIK_EVT))
    rows.append((MVIK_BIN, MVIK_EVT_OFFSET + MVIK_BIN_NUM, "Bit", C_MVIK_EVT))
    rows.append((MVIK_STATUS, 999, "Bit", 3))

# Device parameters of the MVI-K variants: the context key and each variant's command texts.
PARA_CONTEXTS = ["sernum", "station", "plant", "field", "device", "uc", "fnom", "knu", "kni", "inom",
                 "tvd", "tvs", "tint", "tuu", "tthd", "tpst", "tplt", "thn"]
for i, ctx in enumerate(PARA_CONTEXTS):
    reg = 0x10 + i
    PARA_ROWS.append((ctx, f"R{reg:02X}", f"W{reg:02X}", f"R1{reg:02X}", f"W1{reg:02X}",
                      f"P{reg:02X}", f"P1{reg:02X}", f"P2{reg:02X}"))

# --- Tornet devices: channel names per file structure, and the event list ----------------------
for struct in ("CYC", "CYC10T", "CYC150T", "CYC2H"):
    for tid, sym in [("F", "f"), ("U1", "u1"), ("U2", "u2"), ("U3", "u3"), ("U12", "u12"), ("U23", "u23"),
                     ("U31", "u31"), ("UNE", "u0"), ("I1", "i1"), ("I2", "i2"), ("I3", "i3"), ("IN", "i0"),
                     ("THD1", "u1_thd"), ("THD2", "u2_thd"), ("THD3", "u3_thd"), ("P", "p"), ("Q", "q")]:
        TORNET_ROWS.append((SYMBOLS[sym], tid, struct, None))
B = Block(50000, 59999)
offset = 0
for kind, grp, de, en in [("vd", "VD", "Einbruch", "dip"), ("vs", "VS", "Überhöhung", "swell"),
                          ("int", "INT", "Unterbrechung", "interruption")]:
    for s, ph, t in PH_LE:
        for end in ("", "x"):
            mid = add_main(B.take(), f"tn{kind}{s}{end}", "", grp, ph, None,
                           f"Tornet {de} {t}{' Ende' if end else ''}", f"Tornet {en} {t}{' end' if end else ''}")
            offset += 1
            TORNET_ROWS.append((mid, "", "DaZUDEZ", offset))
for sym, grp, de, en in [("tnfc", "FC", "Tornet Frequenzabweichung", "Tornet frequency deviation"),
                         ("tnrvc", "RVC", "Tornet schnelle Spannungsänderung", "Tornet rapid voltage change"),
                         ("tnbin", "Bin", "Tornet Binäreingang", "Tornet binary input")]:
    mid = add_main(B.take(), sym, "", grp, "123" if grp != "FC" else "None", None, de, en)
    offset += 1
    TORNET_ROWS.append((mid, "", "DaZUDEZ", offset))

# --- the device's own IDs of the EN 50160 quantities ------------------------------------------
# The 10-minute records of the device carry frequency, voltages, unbalance and THD in the group-2
# vector 0x02 (entry in bits 8..15) and the long-term flicker in vector 0x23; the EN report reads
# them there. These quantities keep their rows and symbols (the columns of stored tables) and take
# these IDs in every class, so that a record's data point, its column and the report's quantity
# are one.
DEVICE_IDS = {
    "f": 0x02020000, "u_u2": 0x02021C00,
    "u1": 0x02020100, "u2": 0x02020200, "u3": 0x02020300,
    "u12": 0x02020500, "u23": 0x02020600, "u31": 0x02020700,
    "u1_thd": 0x02021E00, "u2_thd": 0x02021F00, "u3_thd": 0x02022000,
    "u12_thd": 0x02022200, "u23_thd": 0x02022300, "u31_thd": 0x02022400,
    "plt1": 0x02230000, "plt2": 0x02230100, "plt3": 0x02230200,
    "plt12": 0x02230300, "plt23": 0x02230400, "plt31": 0x02230500,
}
_by_main = {SYMBOLS[sym]: nid for sym, nid in DEVICE_IDS.items()}
assert len(set(DEVICE_IDS.values())) == len(DEVICE_IDS)
NOVA_ROWS[:] = [(mid, _by_main.get(mid, nid), dt, c) for mid, nid, dt, c in NOVA_ROWS]

# --- record groups: the device names each group of a record by its vector with 0xFFFF in the low
# bits (MAIN 80000 + group * 256 + vector; no data class, so no picker or class list shows them) ----
GROUP_TXT = {
    (1, 0x01): ("Frequenz und Spannungen", "Frequency and voltages"),
    (1, 0x02): ("THD, Flicker und Signalspannungen", "THD, flicker and signalling voltages"),
    (1, 0x03): ("Ströme", "Currents"),
    (1, 0x04): ("Ereignisse", "Events"),
    (1, 0x05): ("Trigger", "Triggers"),
    (1, 0x06): ("Leistungen", "Powers"),
    (1, 0x07): ("Energien", "Energies"),
    (1, 0x08): ("Extremwerte", "Extremes"),
    (1, 0x09): ("Differenzstrom und Temperatur", "Residual current and temperature"),
    (2, 0x02): ("Frequenz, Spannungen, Unsymmetrie und THD", "Frequency, voltages, unbalance and THD"),
    (2, 0x23): ("Langzeitflicker", "Long-term flicker"),
    (2, 0x35): ("Differenzstrom Harmonische", "Residual current harmonics"),
}
for fam, vecs, chans, de, en in [
        ("h", [0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F], UPH, "Spannung {t} Harmonische", "Voltage {t} harmonics"),
        ("ih", [0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10], UPH, "Spannung {t} Zwischenharmonische",
         "Voltage {t} interharmonics"),
        ("hp", [0x11, 0x12, 0x13], PH_LE, "Spannung {t} Harmonische Winkel", "Voltage {t} harmonic angles"),
        ("fb", [0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A], UPH, "Spannung {t} Frequenzbänder",
         "Voltage {t} frequency bands"),
        ("h", [0x25, 0x27, 0x29, 0x2B], IPH, "Strom {t} Harmonische", "Current {t} harmonics"),
        ("ih", [0x26, 0x28, 0x2A, 0x2C], IPH, "Strom {t} Zwischenharmonische", "Current {t} interharmonics"),
        ("fb", [0x30, 0x31, 0x32, 0x33], IPH, "Strom {t} Frequenzbänder", "Current {t} frequency bands"),
        ("hp", [0x2D, 0x2E, 0x2F], PH_LE, "Strom {t} Harmonische Winkel", "Current {t} harmonic angles")]:
    for vec, (_, _, t) in zip(vecs, chans):
        GROUP_TXT[(2, vec)] = (de.format(t=t), en.format(t=t))
assert {(nid >> 24, (nid >> 16) & 0xFF) for _, nid, _, _ in NOVA_ROWS} == set(GROUP_TXT)
for (grp, vec), (de, en) in sorted(GROUP_TXT.items()):
    mid = add_main(80000 + grp * 256 + vec, f"grp{grp}_{vec:02x}", "", "hide", "None", None, de, en)
    NOVA_ROWS.append((mid, nova_id(grp, vec, 0xFF, 0xFF), "unknown", 0))

# --- device parameters and choice texts: MAIN 60000..69999 ------------------------------------
# The parameter window names a parameter, and a choice that carries an ID, by the designation of
# that ID (nova.NovaID = the parameter's ID, data class 0: no picker or class list shows them).
PARAMETERS = [   # (ID, unit, German, English)
    (0x0D000000, "Hz", "Nennfrequenz", "Nominal frequency"),
    (0x0D030000, "%", "Skalierung Nennspannung", "Nominal voltage scale"),
    (0x0E040000, "", "Netzform", "Network form"),
    (0x0E090000, "", "Spannungswandler-Übersetzung", "Voltage transformer ratio"),
    (0x0E0A0000, "", "Stromwandler-Übersetzung", "Current transformer ratio"),
    (0x0E0C0000, "V", "Sekundäre Nennspannung", "Secondary nominal voltage"),
    (0x0E0D0000, "A", "Sekundärer Nennstrom", "Secondary nominal current"),
    (0x10000000, "", "Oszilloskop-Rekorder Mindestlänge", "Oscilloscope recorder minimum length"),
    (0x10010000, "", "Oszilloskop-Rekorder Maximallänge", "Oscilloscope recorder maximum length"),
    (0x10020000, "", "Oszilloskop-Rekorder Vorgeschichte", "Oscilloscope recorder pre-history"),
    (0x10040000, "Hz", "Oszilloskop-Rekorder Abtastrate", "Oscilloscope recorder sample rate"),
    (0x11000000, "", "TRMS-Rekorder Mindestlänge", "TRMS recorder minimum length"),
    (0x11010000, "", "TRMS-Rekorder Maximallänge", "TRMS recorder maximum length"),
    (0x11020000, "", "TRMS-Rekorder Vorgeschichte", "TRMS recorder pre-history"),
    (0x14010000, "", "Übersetzung Differenzstromeingang", "Residual current input ratio"),
    (0x14030000, "A", "Bemessungs-Ansprech-Differenzstrom IRN", "Rated residual operating current IRN"),
    (0x14040000, "%", "Differenzstrom-Warnschwelle", "Residual current warning threshold"),
    (0x14050000, "%", "Differenzstrom-Alarmschwelle", "Residual current alarm threshold"),
    (0x14090000, "", "Y-Achse der Differenzstrom-Vorschau", "Y axis of the residual current preview"),
    (0x140A0000, "%", "Max. Schwellenstrom", "Maximum threshold current"),
    (0x140B0000, "", "Steigung der Schwellen je kW", "Threshold slope per kW"),
    (0xFE000180, "", "Anlage", "Plant"),
    (0xFE000186, "", "GPS-Position", "GPS position"),
    (0xFE000187, "", "Feld", "Field"),
    (0xFE000188, "", "Gerät", "Device"),
    (0xFE00018D, "", "Abgang", "Feeder"),
    (0xFE000190, "", "IP-Adresse", "IP address"),
    (0xFE000191, "", "Subnetzmaske", "Subnet mask"),
    (0xFE000302, "", "Methode der Zeitsynchronisation", "Time synchronisation method"),
    (0xFE000306, "", "UTC-Versatz westlich", "UTC offset west"),
    (0xFE000307, "h", "UTC-Versatz Stunden", "UTC offset hours"),
    (0xFE000308, "min", "UTC-Versatz Minuten", "UTC offset minutes"),
    (0xFE000309, "", "Umstellung Sommer- und Winterzeit", "Daylight-saving switch-over"),
    (0xFE00030A, "", "Sommerzeit Beginn Monat", "Daylight saving start month"),
    (0xFE00030B, "", "Sommerzeit Beginn Woche", "Daylight saving start week"),
    (0xFE00030C, "h", "Sommerzeit Beginn Stunde", "Daylight saving start hour"),
    (0xFE00030D, "", "Sommerzeit Beginn Wochentag", "Daylight saving start weekday"),
    (0xFE00030E, "", "Sommerzeit Ende Monat", "Daylight saving end month"),
    (0xFE00030F, "", "Sommerzeit Ende Woche", "Daylight saving end week"),
    (0xFE000310, "h", "Sommerzeit Ende Stunde", "Daylight saving end hour"),
    (0xFE000311, "", "Sommerzeit Ende Wochentag", "Daylight saving end weekday"),
    (0xFE000320, "", "Baudrate", "Baud rate"),
    (0xFE000321, "", "Interface", "Interface"),
    (0xFF000183, "", "IED-Name", "IED name"),
    (0xFF000184, "", "ICD-Datei", "ICD file"),
    (0xFF000185, "", "SCL-Version", "SCL version"),
    (0xFF000186, "", "SCL-Revision", "SCL revision"),
    (0xFF000187, "", "Ursprüngliche SCL-Version", "Original SCL version"),
    (0xFF000188, "", "Ursprüngliche SCL-Revision", "Original SCL revision"),
    (0xFF000189, "", "SCL-Header-ID", "SCL header id"),
]
for c in range(4):
    PARAMETERS.append((0x0E0B0000 + 0x100 * c, "", f"Korrekturfaktor Spannung Kanal {c + 1}",
                       f"Voltage correction factor channel {c + 1}"))
    PARAMETERS.append((0x0E0B0400 + 0x100 * c, "", f"Korrekturfaktor Strom Kanal {c + 1}",
                       f"Current correction factor channel {c + 1}"))
for i in range(5):
    PARAMETERS.append((0x0F170000 + 0x10000 * i, "%", f"Stromtrigger Schwelle {i + 1}",
                       f"Current trigger threshold {i + 1}"))
for i in range(4):
    PARAMETERS.append((0xFE000317 + i, "", f"NTP-Server {i + 1}", f"NTP server {i + 1}"))
    PARAMETERS.append((0xFE00031B + i, "", f"NTP-Port {i + 1}", f"NTP port {i + 1}"))
for h in range(2, 51):
    PARAMETERS.append((0x0D140000 + 0x100 * (h - 2), "%", f"Grenzwert Spannungsharmonische {h}",
                       f"Voltage harmonic limit {h}"))
# Software modules and parameter groups: the branches of the parameter tree. Names from the
# parameter window's pages where a group holds one page's settings. Numbered after the choices, so
# the rows before keep their numbers.
TREE_BRANCHES = [
    (0xFE0003C5, "", "Netzwerkeinstellungen", "Network settings"),
    (0xFE000500, "", "Netzwerk", "Network"),
    (0xFE000001, "", "Anwendung", "Application"),
    (0xFE000010, "", "Grundeinstellungen", "Basic settings"),
    (0xFE000011, "", "Grenzwerte", "Limits"),
    (0xFE000012, "", "Oszilloskop Rekorder", "Oscilloscope recorder"),
    (0xFE000013, "", "TRMS Rekorder", "TRMS recorder"),
    (0xFE000014, "", "Rundsteuer", "Ripple control"),
    (0xFE000015, "", "RCM", "RCM"),
    (0xFF000004, "", "Aufzeichnungspunkte", "Recording points"),
    (0xFF000010, "", "Frequenz und Spannungen", "Frequency and voltages"),
    (0xFF000011, "", "Ströme", "Currents"),
    (0xFE000002, "", "Benutzerverwaltung", "User management"),
    (0xFE000020, "", "Benutzer", "Users"),
]
# Choice texts: the time sources of the time page, the unbalance reactive power, the flicker
# curve and the network form.
CHOICES = [
    (0xFE000600, "ohne Unsymmetrieblindleistung", "without unbalance reactive power"),
    (0xFE000601, "DIN40110-2", "DIN40110-2"),
    (0xFE000602, "120 V Kurve", "120 V curve"),
    (0xFE000603, "230 V Kurve", "230 V curve"),
    (0xFE000700, "4-Leiter Netz (3 Phasen)", "4-wire network (3 phases)"),
    (0xFE000701, "4-Leiter (unabhängige Phasen)", "4-wire (independent phases)"),
    (0xFE000702, "3-Leiter Netz", "3-wire network"),
]
TIME_SOURCES = [("Manuell", "Manual"), ("DCF 77", "DCF 77"), ("IEEE 1344", "IEEE 1344"),
                ("IRIG-B Formate 0 bis 3", "IRIG-B formats 0 to 3"), ("IRIG-B Formate 4 bis 7", "IRIG-B formats 4 to 7"),
                ("NMEA RMC", "NMEA RMC"), ("NMEA ZDA", "NMEA ZDA"), ("NTP", "NTP")]
TIME_SOURCE_ID = 0xFE000720   # choice IDs of the time sources 0..7, then daylight saving off and on
for i, (de, en) in enumerate(TIME_SOURCES + [("Aus", "Off"), ("Ein", "On")]):
    CHOICES.append((TIME_SOURCE_ID + i, de, en))
# Parameters that the parameter window's pages name (group and field); numbered after the
# branches, so the rows before keep their numbers.
PAGE_NAMED = [
    (0x0D010000, "s", "Intervall der Messwertaufzeichnung", "Measured-value recording interval"),
    (0x0D020000, "", "Unsymmetrieblindleistung", "Unbalance reactive power"),
    (0x0D040000, "", "Flickerkurve", "Flicker curve"),
    (0x12000000, "Hz", "Rundsteuerfrequenz", "Ripple control frequency"),
    (0x12010000, "%", "Rundsteuerschwelle", "Ripple control threshold"),
    (0xFE000303, "", "Signal", "Signal"),
    (0xFE000304, "", "Verzögerung", "Delay"),
    (0xFE000305, "", "Korrektur", "Correction"),
]
B = Block(60000, 69999)
ALL_PARAMETER_IDS = PARAMETERS + CHOICES + TREE_BRANCHES + PAGE_NAMED
assert len({pid for pid, *_ in ALL_PARAMETER_IDS}) == len(ALL_PARAMETER_IDS)
for pid, unit, de, en in sorted(PARAMETERS):
    mid = add_main(B.take(), f"par{pid:08X}", unit, "hide", "None", None, de, en)
    NOVA_ROWS.append((mid, pid, "unknown", 0))
for pid, de, en in sorted(CHOICES):
    mid = add_main(B.take(), f"par{pid:08X}", "", "hide", "None", None, de, en)
    NOVA_ROWS.append((mid, pid, "unknown", 0))
for pid, unit, de, en in sorted(TREE_BRANCHES):
    mid = add_main(B.take(), f"par{pid:08X}", unit, "hide", "None", None, de, en)
    NOVA_ROWS.append((mid, pid, "unknown", 0))
for pid, unit, de, en in sorted(PAGE_NAMED):
    mid = add_main(B.take(), f"par{pid:08X}", unit, "hide", "None", None, de, en)
    NOVA_ROWS.append((mid, pid, "unknown", 0))

# --- value groups and main groups last: their rows must not shadow quantities of the same symbol
for i, (word, mg, de, en) in enumerate(VALUE_GROUPS):
    add_main(90000 + i, word, "", "mv_grouping", "None", i + 1, de, en, unique=False)
for i, (word, de, en) in enumerate(MAIN_GROUPS):
    add_main(90900 + i, word, "", "mv_maingroup", "None", i + 1, de, en, unique=False)


# ---------------------------------------------------------------------------------------------
def q(v):
    if v is None:
        return "NULL"
    if isinstance(v, int):
        return str(v)
    return "'" + str(v).replace("'", "''") + "'"


def insert(out, table, rows, per=200):
    for i in range(0, len(rows), per):
        out.write(f"INSERT INTO {table} VALUES\n")
        out.write(",\n".join("(" + ",".join(q(v) for v in r) + ")" for r in rows[i:i + per]))
        out.write(";\n")


def main():
    out = sys.stdout
    out.write("-- Measurement dictionary MappingDB.db. Generated by data/gen_mappingdb.py; edit the script,\n"
              "-- not this file. Built into INI/MappingDB.db by data/CMakeLists.txt.\n")
    out.write(f"PRAGMA user_version = {USER_VERSION};\n")
    out.write("BEGIN TRANSACTION;\n")
    out.write("CREATE TABLE MAIN (ID INTEGER PRIMARY KEY, Short TEXT NOT NULL, Unit TEXT NOT NULL DEFAULT '',\n"
              "  Grouping TEXT NOT NULL DEFAULT '', Phase TEXT NOT NULL DEFAULT 'None', number INTEGER);\n")
    for lang in LANGUAGES:
        out.write(f"CREATE TABLE {lang} (ID INTEGER PRIMARY KEY, Short TEXT NOT NULL, Text TEXT NOT NULL);\n")
    out.write("CREATE TABLE mv_grouping (Grouping TEXT PRIMARY KEY, MainGroup TEXT NOT NULL);\n")
    out.write("CREATE TABLE data_class (ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL);\n")
    out.write("CREATE TABLE nova (ID INTEGER NOT NULL, NovaID INTEGER, DataType TEXT NOT NULL, "
              "DataClass INTEGER NOT NULL);\n")
    out.write("CREATE TABLE morvane_virtual (ID INTEGER NOT NULL, DataType TEXT NOT NULL, "
              "DataClass INTEGER NOT NULL);\n")
    for v in MVIK_ROWS:
        out.write(f"CREATE TABLE mvik_{v} (ID INTEGER NOT NULL, mvik_id INTEGER, DataType TEXT NOT NULL, "
                  "DataClass INTEGER NOT NULL);\n")
    out.write("CREATE TABLE para_mvik (context TEXT NOT NULL, mvik_U2_1 TEXT, mvik_U2_2 TEXT, mvik_U3_1 TEXT,\n"
              "  mvik_U3_2 TEXT, mvik_I2 TEXT, mvik_I3 TEXT, mvik_I4 TEXT);\n")
    out.write("CREATE TABLE tornet (ID INTEGER NOT NULL, tornet_id TEXT NOT NULL DEFAULT '', Struct TEXT NOT NULL,\n"
              "  Offset INTEGER);\n")

    insert(out, "MAIN", MAIN_ROWS)
    insert(out, "German", [(mid, t[0], t[1]) for mid, t in sorted(TEXTS.items())])
    insert(out, "English", [(mid, t[0], t[2]) for mid, t in sorted(TEXTS.items())])
    for lang in LANGUAGES[2:]:
        # No translation yet: the English texts stand in, so every quantity is still listed.
        out.write(f"INSERT INTO {lang} SELECT ID, Short, Text FROM English;\n")
    insert(out, "mv_grouping", [(w, mg) for w, mg, _, _ in VALUE_GROUPS])
    insert(out, "data_class", DATA_CLASSES)
    insert(out, "nova", NOVA_ROWS)
    insert(out, "morvane_virtual", VIRTUAL_ROWS)
    for v, rows in MVIK_ROWS.items():
        insert(out, f"mvik_{v}", rows)
    insert(out, "para_mvik", PARA_ROWS)
    insert(out, "tornet", TORNET_ROWS)
    out.write("CREATE INDEX nova_NovaID ON nova (NovaID);\n")
    out.write("CREATE INDEX nova_ID ON nova (ID);\n")
    out.write("COMMIT;\n")


if __name__ == "__main__":
    main()
