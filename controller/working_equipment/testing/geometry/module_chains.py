"""The module's triangle chains in doubles with exact trigonometry, over a dict of correction values.

derive_geometry.py uses them to prove that the correction values it derives reproduce the point
model (to 1e-6) and to collect every arcsine and arccosine argument the module computes at a grid
point, so that the grid keeps those arguments inside +-0.999, where the module's tables are exact to
0.0005 degrees. Each chain returns its results and a dict of its arguments."""

import math


def _z_tilt(k, gamma, omega, args):
    phi1 = 1.5 * math.pi - omega
    d1 = math.sqrt(k["K15"] - k["K16"] * math.cos(phi1))
    args["tilt t1"] = k["K14"] / d1 * math.sin(phi1)
    t1 = math.asin(args["tilt t1"])
    phi2 = k["K13"] - (gamma + k["wHA0"])
    d2 = math.sqrt(k["K17"] - k["K18"] * math.cos(phi2))
    args["tilt t2"] = k["K12"] / d2 * math.sin(phi2)
    t2 = math.asin(args["tilt t2"])
    lkz = math.sqrt(d1 * d1 + d2 * d2 - 2 * d1 * d2 * math.cos(math.pi / 2 - t1 - t2))
    args["tilt a0"] = (d1 * d1 + lkz * lkz - d2 * d2) / (2 * d1 * lkz)
    return lkz


def _z_bucket(k, gamma, omega, args):
    phi = omega + k["K09"]
    d1 = math.sqrt(k["K07"] - k["K08"] * math.cos(phi))
    args["bucket t1"] = k["K11"] / d1 * math.sin(phi)
    t1 = math.asin(args["bucket t1"])
    psi = (k["K10"] - omega) - t1
    x = d1 * math.sin(psi)
    y = k["K06"] - d1 * math.cos(psi)
    d2 = math.hypot(x, y)
    args["bucket t3"] = (k["K03"] - d2 * d2) / k["K04"]
    t3 = math.acos(args["bucket t3"])
    args["bucket t4"] = k["K05"] / d2 * math.sin(t3)
    t4 = math.asin(args["bucket t4"])
    args["bucket t2"] = x / d2
    t2 = math.asin(args["bucket t2"])
    return (gamma + k["wHA0"]) - (math.pi - t3 - t4 - t2)


def zbar_forward(k, gamma, omega):
    args = {}
    out = {
        "HSDP": k["HADP"] - k["L3"] * math.cos(gamma + k["wHA0"]),
        "LHZ": math.sqrt(k["K02"] - k["K01"] * math.cos(gamma + k["gamma0"])),
        "F": math.sqrt(k["K29"] - k["K30"] * math.cos(k["K28"] - omega)),
        "LKZ": _z_tilt(k, gamma, omega, args),
        "SW": _z_bucket(k, gamma, omega, args),
    }
    return out, args


def zbar_backward(k, lhz, lkz, f, sw_gamma, sw):
    """gamma from LHZ, omega from (gamma, LKZ), omega from F, omega from (gamma, SW)."""
    args = {"lift": (k["K02"] - lhz * lhz) / k["K01"], "F": (k["K29"] - f * f) / k["K30"]}
    gamma = math.acos(args["lift"]) - k["gamma0"]
    omega_f = k["K28"] - math.acos(args["F"])
    phi = k["K13"] - (gamma + k["wHA0"])
    d2 = math.sqrt(k["K17"] - k["K18"] * math.cos(phi))
    args["lkz t2"] = k["K12"] / d2 * math.sin(phi)
    t2 = math.asin(args["lkz t2"])
    d1 = math.sqrt(d2 * d2 + k["K20"] - k["K23"] * d2 * math.sin(t2))
    args["lkz c1"] = (k["K20"] - d2 * d2 + d1 * d1) / (k["K23"] * d1)
    args["lkz c2"] = (d1 * d1 + k["K26"] - lkz * lkz) / (k["K27"] * d1)
    omega_lkz = 1.5 * math.pi - math.acos(args["lkz c1"]) - math.acos(args["lkz c2"])
    theta = sw_gamma - sw + k["wHA0"]
    d1 = math.sqrt(k["K24"] - k["K25"] * math.cos(theta))
    args["sw t1"] = k["K05"] * math.sin(theta) / d1
    psi = math.pi / 2 - math.asin(args["sw t1"])
    d2 = math.sqrt(k["K20"] + d1 * d1 - k["K23"] * d1 * math.cos(psi))
    args["sw t2"] = (d2 * d2 + d1 * d1 - k["K20"]) / (2 * d1 * d2)
    args["sw t3"] = (k["K21"] + d2 * d2) / d2 / k["K22"]
    omega_sw = k["K19"] - math.acos(args["sw t3"]) - math.acos(args["sw t2"]) - psi
    return {"gamma": gamma, "omega": omega_lkz, "omega F": omega_f, "omega SW": omega_sw}, args


def pkin_chain(k, eps, gamma):
    """The P-kinematics chain for an auxiliary angle: eta, phi, omega, LKZ, SW and F."""
    arm = gamma + k["wHA0"]
    eta = eps - arm
    phi = eta + k["K35"]
    a, b = k["K33"], k["K34"]
    lkz = math.sqrt(a * a + b * b - 2 * a * b * math.cos(phi))
    arg = (lkz * lkz + b * b - a * a) / (2 * b * lkz)
    return {
        "eta": eta,
        "phi": phi,
        "LKZ": lkz,
        "omega": eta + math.acos(arg),
        "SW": arm + k["K07"] - eps,
        "F": math.sqrt(k["K30"] - k["K31"] * math.cos(phi + k["K32"])),
    }, {"omega": arg}


def pkin_lift(k, gamma):
    return {
        "HSDP": k["HADP"] - k["L3"] * math.cos(gamma + k["wHA0"]),
        "LHZ": math.sqrt(k["K02"] - k["K01"] * math.cos(gamma + k["gamma0"])),
    }, {"lift": math.cos(gamma + k["gamma0"])}


def _four_bar(x, k_sum, k_product, k_a, k_2a, k_b, k_2b, args, name):
    q = k_sum - k_product * math.cos(x)
    d = math.sqrt(q)
    args[name + " a1"] = (k_a + q) / d / k_2a
    args[name + " a2"] = (q + k_b) / d / k_2b
    return math.acos(args[name + " a1"]), math.acos(args[name + " a2"])


def tele_omega_of_alpha(k, alpha, args):
    a1, a2 = _four_bar(alpha, k["K27"], k["K26"], k["K30"], k["K31"], k["K28"], k["K29"], args, "alpha")
    return k["K32"] + a1 - a2 if alpha >= 0 else k["K32"] + a1 + a2


def tele_forward(k, gamma, alpha, extension):
    args = {}
    omega = tele_omega_of_alpha(k, alpha, args)
    b1, b2 = _four_bar(k["K10"] - omega, k["K08"], k["K09"], k["K11"], k["K12"], k["K13"], k["K14"], args, "sw")
    out = {
        "omega": omega,
        "LAGZ": math.sqrt(k["K23"] - k["K24"] * math.cos(gamma + k["K25"])),
        "LKZ": math.sqrt(k["K05"] - k["K06"] * math.cos(k["K07"] - omega)),
        "HSDP": k["HADP"] - k["K03"] * math.cos(gamma + k["K04"]) - extension * math.cos(gamma + k["wHA0"]),
        "LHZ": math.sqrt(k["K01"] * math.cos(gamma + k["gamma0"]) - k["K02"]),
        "SW": gamma + k["K15"] + b1 - b2,
    }
    return out, args


def tele_backward(k, lkz, gamma, sw):
    """omega from LKZ, omega from (gamma, SW)."""
    args = {"lkz": (k["K05"] - lkz * lkz) / k["K06"]}
    theta = gamma + k["K15"] - sw
    b1, b2 = _four_bar(theta, k["K16"], k["K17"], k["K20"], k["K14"], k["K21"], k["K22"], args, "sw back")
    psi = b1 - b2 if theta >= 0 else 2 * math.pi - b1 - b2
    args["sw back omega"] = (k["K08"] - (k["K18"] - k["K19"] * math.cos(psi))) / k["K09"]
    return {
        "omega": k["K07"] - math.acos(args["lkz"]),
        "omega SW": k["K10"] - math.acos(args["sw back omega"]),
    }, args
