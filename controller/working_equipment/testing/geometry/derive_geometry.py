#!/usr/bin/python3
"""Derives the geometry correction values of the three linkage families from their drawings.

Each family has one parameter fixture, <family>.txt, in this folder. Its drawing lines are the
input: `point NAME x y` (a pivot or eye in the reference pose, millimetres, x forward, y up),
`value NAME v` (a sensor zero or a chain constant) and `cylinder NAME closed open` (the cylinder's
length at 0 % and at 100 % stroke). The script builds the point model (linkage_model.py) from the
drawing, derives every CRWEGeo_ value the module's chains use from the model's link lengths and
the reference pose, proves that the module's chains evaluated in doubles (module_chains.py)
reproduce the model within 1e-6 over the whole working range, and writes

* <family>.txt: the drawing followed by the derived `CRWEGeo_NAME value` lines, which the C++
  tests, the plant and the benchmark load;
* <family>_grid.txt: the 21 x 21 grid over the two cylinder lengths (the telescope at five
  extensions too) with the model's angles and lengths per point, and the points it drops: those
  where an arcsine or arccosine argument of the module's chains leaves +-0.999 (the module's
  tables are exact to 0.0005 degrees inside and to 0.025 degrees outside);
* <family>_table.txt: a fine table from the cylinder lengths to the measured angles and the
  results, which the plant interpolates so that its sensors follow its cylinders.

    derive_geometry.py           rewrite the fixtures from the drawings
    derive_geometry.py --check   exit 1 when a checked-in file differs from what the drawing gives
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import linkage_model as lm  # noqa: E402
import module_chains as mc  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
GRID = 21
TABLE = 32  # no grid point falls on a node: the check interpolates everywhere
ARG_LIMIT = 0.999
EXTENSIONS = 5


# ---------------------------------------------------------------------------------------------
# drawings
# ---------------------------------------------------------------------------------------------


class Drawing:
    def __init__(self, path):
        self.lines = []
        self.points, self.values, self.cylinders = {}, {}, {}
        with open(path) as f:
            for raw in f:
                words = raw.split()
                if not words or words[0].startswith("CRWEGeo_"):
                    continue
                if raw.startswith("#"):
                    if raw.startswith("# derived"):
                        break
                    self.lines.append(raw.rstrip("\n"))
                    continue
                self.lines.append(raw.rstrip("\n"))
                if words[0] == "point":
                    self.points[words[1]] = (float(words[2]), float(words[3]))
                elif words[0] == "value":
                    self.values[words[1]] = float(words[2])
                elif words[0] == "cylinder":
                    self.cylinders[words[1]] = (float(words[2]), float(words[3]))
                else:
                    raise ValueError(f"{path}: unknown line {raw!r}")

    def model_input(self):
        return {**self.points, **self.values}


def fit_angle(value):
    """An angle constant wrapped into (-pi, pi]."""
    return math.remainder(value, 2 * math.pi)


def strokes(k, dr):
    """The cylinder lengths at 0 % and 100 % stroke."""
    k["Z0"], k["ZMAX"] = dr.cylinders["lift"]
    k["ZZ0"], k["ZZMAX"] = dr.cylinders["tilt"]


def lift_triangle(k, pivot, base, eye, gamma_ref, sign):
    """K01, K02 and gamma0 of the lift cylinder between its base and its eye on the arm."""
    a, b = lm.dist(pivot, base), lm.dist(pivot, eye)
    k["K01"], k["K02"] = sign * 2 * a * b, sign * (a * a + b * b)
    k["gamma0"] = fit_angle(lm.ccw(base - pivot, eye - pivot) - gamma_ref)


# ---------------------------------------------------------------------------------------------
# Z-bar
# ---------------------------------------------------------------------------------------------


def derive_zbar(dr):
    """The Z-bar's values. Every chain of the module is a triangle over two fixed sides (their sum of
    squares and twice their product) and an angle (a constant plus or minus a measured angle):

    * K01, K02, gamma0: the lift cylinder between C0 and PL about the arm pivot A0;
    * HADP, L3: the height of A0 and the distance A0-D;
    * the tilt chain and the bucket chain both close over W, the foot of the lever pivot P on the
      arm's line A0-D (so that the angle A0-W-P and the angle D-W-P are right angles):
      K12 = |A0 C|, K13 with K17, K18 the triangle A0-C-W, K14 = |P B|, K15, K16, K20, K23, K26, K27
      the triangles P-W-B and P-W-C (s = |P W|, r = |P B|);
    * the bucket chain: K06 = |D W|, K11 = |P W|, K07, K08, K09 the triangle P-W-L, K10 the direction
      of W -> L, K03, K04, K05 the triangle D-L-G over the coupler L-G;
    * the bucket-angle inversion runs the same points backwards: K24, K25 the triangle D-W-G,
      K21, K22 the triangle P-G-L, K19 the offset of omega; with these, the inversion is exact;
    * K28, K29, K30: the length F from the lever eye L to the bucket pivot D about P.

    The offsets are taken at the drawing's pose; build() then proves them over the whole range."""
    z = lm.ZBar(dr.model_input())
    th = z.theta_ref
    pose = z.pose(th, z.lever.ref_angle)
    pt = pose["points"]
    k = {"wHA0": z.wHA0}
    gamma_ref = th - z.wHA0
    omega_ref = pose["omega"]
    # lift-cylinder triangle at the arm pivot
    lift_triangle(k, z.A0, z.C0, pt["PL"], gamma_ref, 1)
    k["HADP"], k["L3"] = float(z.A0[1]), lm.dist(z.A0, pt["D"])
    # W: the foot of the lever pivot on the arm's line A0-D; the tilt and bucket chains meet there
    local_p = z.arm.local["P"]
    w, s = float(local_p[0]), abs(float(local_p[1]))
    wp = pt["P"] - z.arm_normal(th) * s
    c = lm.dist(z.A0, z.C)
    k["K12"], k["K13"] = c, fit_angle(th + lm.ccw(wp - z.A0, z.C - z.A0))
    k["K17"], k["K18"] = c * c + w * w, 2 * c * w
    r = lm.dist(pt["P"], pt["B"])
    k["K14"], k["K15"], k["K16"] = r, r * r + s * s, 2 * r * s
    k["K20"], k["K23"], k["K26"], k["K27"] = s * s, 2 * s, r * r, 2 * r
    # bucket chain: lever eye L, coupler L-G, bucket eye G on the bucket pivot D
    q = lm.dist(pt["P"], pt["L"])
    m, n = lm.dist(pt["D"], pt["G"]), z.coupler
    k["K06"], k["K11"] = lm.dist(pt["D"], wp), s
    k["K07"], k["K08"] = s * s + q * q, 2 * s * q
    k["K09"] = fit_angle(lm.ccw(wp - pt["P"], pt["L"] - pt["P"]) - omega_ref)
    phi = omega_ref + k["K09"]
    d1 = math.sqrt(k["K07"] - k["K08"] * math.cos(phi))
    t1 = math.asin(s / d1 * math.sin(phi))
    k["K10"] = fit_angle(-lm.ccw(pt["D"] - wp, pt["L"] - wp) + t1 + omega_ref)
    k["K03"], k["K04"], k["K05"] = m * m + n * n, 2 * m * n, m
    # bucket-angle inversion over the same points
    k["K24"], k["K25"] = k["K06"] ** 2 + m * m, 2 * k["K06"] * m
    k["K21"], k["K22"] = q * q - n * n, 2 * q
    # length F from the lever eye L to the bucket pivot D
    pd = lm.dist(pt["P"], pt["D"])
    k["K29"], k["K30"] = pd * pd + q * q, 2 * pd * q
    # not wrapped: the inverse needs K28 - omega within 0 ... pi
    k["K28"] = omega_ref - lm.ccw(pt["D"] - pt["P"], pt["L"] - pt["P"])
    k["K19"] = 0.0
    back = mc.zbar_backward(k, pose["LHZ"], pose["LKZ"], pose["F"], gamma_ref, pose["SW"])[0]
    k["K19"] = omega_ref - back["omega SW"]
    strokes(k, dr)
    return z, k


def zbar_point(z, k, lhz, lkz):
    """The model's pose at the two lengths, the module's results on it and their arguments."""
    p = z.from_lengths(lhz, lkz)
    # the model's own forward placement (rotations) gives back the lengths its circles solved for
    again = z.from_angles(p["gamma"], p["omega"])
    model_dev = max(abs(again["LHZ"] - lhz), abs(again["LKZ"] - lkz), abs(again["SW"] - p["SW"]))
    fwd, args = mc.zbar_forward(k, p["gamma"], p["omega"])
    back, args_b = mc.zbar_backward(k, p["LHZ"], p["LKZ"], p["F"], p["gamma"], p["SW"])
    args.update(args_b)
    dev = max(abs(fwd[q] - p[q]) for q in ("LHZ", "LKZ", "HSDP", "F"))
    dev = max(dev, abs(math.remainder(fwd["SW"] - p["SW"], 2 * math.pi)))
    dev = max(dev, abs(back["gamma"] - p["gamma"]))
    dev = max(dev, max(abs(back[q] - p["omega"]) for q in ("omega", "omega F", "omega SW")), model_dev)
    return p, dev, args


# ---------------------------------------------------------------------------------------------
# P-kinematics
# ---------------------------------------------------------------------------------------------


def derive_pkin(dr):
    """The P-kinematics' values: the lift triangle as on the Z-bar; K33 = |Q E|, K34 = |Q R| and K35
    the offset of the angle at Q from eta; K30, K31, K32 the triangle of F from FA to FB about Q;
    K07 = SW0; EpsMin, EpsMax the grid's range of eps widened by 0.2 rad; gammaMax the arm angle at
    the lift cylinder's longest length."""
    pk = lm.PKin(dr.model_input())
    th = pk.theta_ref
    arm = pk.arm_points(th)
    eps_ref = lm.arg(np.array(dr.points["E"]) - arm["Q"]) + math.pi / 2
    pose = pk.pose(th, eps_ref)
    gamma_ref = th - pk.wHA0
    k = {"wHA0": pk.wHA0, "K07": pk.sw0}
    lift_triangle(k, pk.A0, pk.C0, arm["PL"], gamma_ref, 1)
    k["HADP"], k["L3"] = float(pk.A0[1]), lm.dist(pk.A0, arm["Q"])
    e = np.array(dr.points["E"])
    k["K33"], k["K34"] = lm.dist(arm["Q"], e), lm.dist(arm["Q"], arm["R"])
    k["K35"] = fit_angle(lm.ccw(arm["R"] - arm["Q"], e - arm["Q"]) - pose["eta"])
    fb = np.array(dr.points["FB"])
    qa, qb = lm.dist(arm["Q"], arm["FA"]), lm.dist(arm["Q"], fb)
    k["K30"], k["K31"] = qa * qa + qb * qb, 2 * qa * qb
    k["K32"] = fit_angle(lm.ccw(arm["FA"] - arm["Q"], fb - arm["Q"]) - lm.ccw(arm["R"] - arm["Q"], e - arm["Q"]))
    strokes(k, dr)
    return pk, k


def pkin_point(pk, k, lhz, lkz):
    p = pk.from_lengths(lhz, lkz)
    again = pk.pose(p["theta"], p["eps"])
    model_dev = max(abs(again["LHZ"] - lhz), abs(again["LKZ"] - lkz))
    chain, args = mc.pkin_chain(k, p["eps"], p["gamma"])
    lift, args_l = mc.pkin_lift(k, p["gamma"])
    args.update(args_l)
    dev = max(abs(chain[q] - p[q]) for q in ("LKZ", "omega", "SW", "F", "eta"))
    dev = max(dev, max(abs(lift[q] - p[q]) for q in ("LHZ", "HSDP")), model_dev)
    return p, dev, args


# ---------------------------------------------------------------------------------------------
# telescopic boom
# ---------------------------------------------------------------------------------------------


def derive_tele(dr):
    """The telescope's values: K01, K02, gamma0 the lift triangle with both signs turned; HADP, K03,
    K04 the pivot's height at the retracted boom; K23, K24, K25 the compensation cylinder; K05, K06,
    K07 the tilt cylinder H-B about P; K08 ... K14 the attachment four-bar P-A-AB-Q and K16 ... K22
    its inversion; K26 ... K31 the sensor four-bar S-N-M-P; K15 and K32 the offsets of SW and omega."""
    t = lm.Tele(dr.model_input())
    th = t.theta_ref
    gamma_ref = th - t.wHA0
    bp = t.boom_points(th, 0.0)
    omega_ref = t.lever_omega(th, t.lever.ref_angle)
    lever = t.lever.place(bp["P"], t.lever.ref_angle)
    k = {"wHA0": t.wHA0}
    # the boom's triangle is stored with both signs turned
    lift_triangle(k, t.A0, t.C0, bp["PL"], gamma_ref, -1)
    local_q = t.boom.local["Q"]
    k["HADP"], k["K03"] = float(t.A0[1]), float(np.hypot(*local_q))
    k["K04"] = fit_angle(t.wHA0 + lm.arg(local_q))
    a, b = lm.dist(t.A0, t.K0), lm.dist(t.A0, bp["KB"])
    k["K23"], k["K24"] = a * a + b * b, 2 * a * b
    k["K25"] = fit_angle(lm.ccw(t.K0 - t.A0, bp["KB"] - t.A0) - gamma_ref)
    # tilt cylinder H-B about the lever pivot P; omega = the lever's P -> B on the boom axis
    ph, pb = t.boom.local["H"] - t.boom.local["P"], t.lever.local["B"]
    k["K05"], k["K06"] = float(ph @ ph + pb @ pb), 2 * float(np.hypot(*ph) * np.hypot(*pb))
    k["K07"] = omega_ref + abs(lm.ccw(bp["H"] - bp["P"], lever["B"] - bp["P"]))
    # attachment four-bar: ground P-Q, lever P-A, coupler A-AB, attachment arm Q-AB
    g = lm.dist(bp["P"], bp["Q"])
    l1 = float(np.hypot(*t.lever.local["A"]))
    l2 = float(np.hypot(*t.attach.local["AB"]))
    c = t.coupler
    k["K08"], k["K09"] = g * g + l1 * l1, 2 * g * l1
    k["K10"] = omega_ref + abs(lm.ccw(bp["Q"] - bp["P"], lever["A"] - bp["P"]))
    k["K11"], k["K12"], k["K13"], k["K14"] = l2 * l2 - c * c, 2 * l2, g * g - l1 * l1, 2 * g
    k["K16"], k["K17"], k["K18"], k["K19"] = g * g + l2 * l2, 2 * g * l2, g * g + l1 * l1, 2 * g * l1
    k["K20"], k["K21"], k["K22"] = g * g - l2 * l2, l1 * l1 - c * c, 2 * l1
    # sensor four-bar: ground S-P, sensor arm S-N, rod N-M, lever P-M
    g2 = float(np.hypot(*(t.boom.local["P"] - t.boom.local["S"])))
    ls = float(np.hypot(*t.sensor.local["N"]))
    lmm = float(np.hypot(*t.lever.local["M"]))
    k["K26"], k["K27"], k["K28"], k["K29"] = 2 * g2 * ls, g2 * g2 + ls * ls, g2 * g2 - ls * ls, 2 * g2
    k["K30"], k["K31"] = lmm * lmm - t.rod * t.rod, 2 * lmm
    pose = t.pose(th, omega_ref, 0.0)
    # the two offsets: the sensor chain's at the drawing's omega, then the attachment's at its SW
    k["K15"] = 0.0
    k["K32"] = 0.0
    k["K32"] = pose["omega"] - mc.tele_omega_of_alpha(k, pose["alpha"], {})
    fwd, _ = mc.tele_forward(k, gamma_ref, pose["alpha"], 0.0)
    k["K15"] = fit_angle(pose["SW"] - fwd["SW"])
    strokes(k, dr)
    k["Z4_0"], k["Z4_MAX"] = dr.cylinders["compensation"]
    k["Z3_MAX"] = dr.values["extension"]
    return t, k


def tele_point(t, k, lhz, lkz, extension):
    p = t.from_lengths(lhz, lkz, extension)
    # the sensor loop closed from alpha gives back the lever angle the tilt cylinder set
    model_dev = abs(t.omega_of_alpha(p["theta"], p["alpha"], extension) - p["omega"])
    fwd, args = mc.tele_forward(k, p["gamma"], p["alpha"], extension)
    back, args_b = mc.tele_backward(k, p["LKZ"], p["gamma"], p["SW"])
    args.update(args_b)
    dev = max(abs(fwd[q] - p[q]) for q in ("LHZ", "LKZ", "LAGZ", "HSDP", "omega"))
    dev = max(dev, abs(math.remainder(fwd["SW"] - p["SW"], 2 * math.pi)))
    dev = max(dev, max(abs(back[q] - p["omega"]) for q in ("omega", "omega SW")), model_dev)
    return p, dev, args


# ---------------------------------------------------------------------------------------------
# outputs
# ---------------------------------------------------------------------------------------------

FAMILIES = {
    "zbar": (derive_zbar, zbar_point, ("gamma", "omega", "SW", "HSDP", "F")),
    "pkin": (derive_pkin, pkin_point, ("gamma", "omega", "SW", "HSDP", "F")),
    "tele": (derive_tele, tele_point, ("gamma", "alpha", "SW", "HSDP", "LAGZ")),
}


def fmt(v):
    return f"{v:.10g}"


def axes(k, family, n, extensions=EXTENSIONS):
    lift = np.linspace(k["Z0"], k["ZMAX"], n)
    tilt = np.linspace(k["ZZ0"], k["ZZMAX"], n)
    if family == "tele":
        return lift, tilt, np.linspace(0.0, k["Z3_MAX"], extensions)
    return lift, tilt, None


def points(k, family, n, extensions=EXTENSIONS):
    lift, tilt, ext = axes(k, family, n, extensions)
    for a in lift:
        for b in tilt:
            for e in ext if ext is not None else (None,):
                yield (a, b) if e is None else (a, b, e)


def build(family):
    derive, at, columns = FAMILIES[family]
    dr = Drawing(os.path.join(HERE, family + ".txt"))
    model, k = derive(dr)
    grid_rows, dropped, worst = [], [], 0.0
    f_range = [math.inf, -math.inf]
    for lengths in points(k, family, GRID):
        try:
            p, dev, args = at(model, k, *lengths)
        except (lm.NoAssembly, ValueError) as e:
            dropped.append((lengths, "no assembly: " + str(e)))
            continue
        worst = max(worst, dev)
        outside = sorted(name for name, v in args.items() if abs(v) > ARG_LIMIT)
        if "F" in p:
            f_range = [min(f_range[0], p["F"]), max(f_range[1], p["F"])]
        if outside:
            dropped.append((lengths, "argument beyond 0.999: " + ", ".join(outside)))
            continue
        grid_rows.append((lengths, p))
    if worst > 1e-6:
        raise SystemExit(f"{family}: the derived values (or the model's two ways) miss by {worst:.3g}")
    if "F" in columns:
        k["Fmin"], k["Fmax"] = math.floor(f_range[0]), math.ceil(f_range[1])
    if family == "pkin":
        eps = [p["eps"] for _, p in grid_rows]
        k["EpsMin"], k["EpsMax"] = min(eps) - 0.2, max(eps) + 0.2
        k["gammaMax"] = model.from_lengths(k["ZMAX"], k["ZZ0"])["gamma"]
    fixture = dr.lines + ["# derived by derive_geometry.py from the drawing above"]
    fixture += [f"CRWEGeo_{name} {fmt(v)}" for name, v in sorted(k.items())]
    length_names = ["LHZ", "LKZ"] + (["L"] if family == "tele" else [])
    extra = ["omega"] if family == "tele" else (["eps"] if family == "pkin" else [])
    grid = [f"# {family}: {GRID} x {GRID} cylinder lengths" + (f" x {EXTENSIONS} extensions" if family == "tele" else "")
            + "; the model's pose at each, and the points dropped",
            "columns " + " ".join(length_names + list(columns) + extra)]
    for lengths, p in grid_rows:
        grid.append("point " + " ".join(fmt(v) for v in list(lengths) + [p[c] for c in list(columns) + extra]))
    for lengths, why in dropped:
        grid.append("dropped " + " ".join(fmt(v) for v in lengths) + " # " + why)
    # the extension only moves the pivot's height, linearly: its two ends interpolate exactly
    lift, tilt, ext = axes(k, family, TABLE, 2)
    table = [f"# {family}: the model's pose on a {TABLE} x {TABLE} grid of cylinder lengths (the last axis fastest)",
             f"axis LHZ {TABLE} {fmt(lift[0])} {fmt(lift[-1])}", f"axis LKZ {TABLE} {fmt(tilt[0])} {fmt(tilt[-1])}"]
    if ext is not None:
        table.append(f"axis L {len(ext)} {fmt(ext[0])} {fmt(ext[-1])}")
    table.append("columns " + " ".join(columns))
    for lengths in points(k, family, TABLE, 2):
        p = model.from_lengths(*lengths)
        table.append(" ".join(fmt(p[c]) for c in columns))
    return {family + ".txt": fixture, family + "_grid.txt": grid, family + "_table.txt": table}


def same(old_lines, new_lines):
    """Equal up to the last digits of the numbers (another libm may round differently)."""
    if len(old_lines) != len(new_lines):
        return False
    for a, b in zip(old_lines, new_lines):
        wa, wb = a.split(), b.split()
        if len(wa) != len(wb):
            return False
        for x, y in zip(wa, wb):
            if x == y:
                continue
            try:
                if not math.isclose(float(x), float(y), rel_tol=1e-7, abs_tol=1e-7):
                    return False
            except ValueError:
                return False
    return True


def main(argv):
    check = "--check" in argv
    families = [a for a in argv if not a.startswith("--")] or list(FAMILIES)
    stale = []
    for family in families:
        for name, lines in build(family).items():
            path = os.path.join(HERE, name)
            if check:
                try:
                    with open(path) as f:
                        old = f.read().splitlines()
                except OSError:
                    old = []
                if not same(old, lines):
                    stale.append(name)
            else:
                with open(path, "w") as f:
                    f.write("\n".join(lines) + "\n")
    if stale:
        print("out of date (run derive_geometry.py): " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
