"""Planar linkages of the working equipment as points, solved by circle intersections in doubles.

Each family is described by a drawing: the pivots and eyes of its bodies in one reference pose, in
world coordinates (millimetres, x forward, y up). The model turns the drawing into rigid bodies
(frame, arm or boom, lever, bucket) and places them for a pose:

* from the angles the sensors measure (forward), by rotating the bodies;
* from the cylinder lengths (backward), by intersecting the circles each closed loop gives.

Nothing here uses the module's triangle chains: lengths are distances between placed points,
angles are directions of placed points (atan2). derive_geometry.py derives the module's correction
values from the same drawing and checks them against this model.

World angles of the arm (theta) are counted counter-clockwise from the downward vertical, so that
a raised arm has the larger angle and the height of a point at distance r along the arm is
pivot height - r cos(theta).
"""

import math

import numpy as np


def rot(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, -s], [s, c]])


def arg(v):
    return math.atan2(v[1], v[0])


def ccw(u, v):
    """Counter-clockwise angle from direction u to direction v, in (-pi, pi]."""
    return math.remainder(arg(v) - arg(u), 2 * math.pi)


def dist(p, q):
    return float(np.hypot(*(np.asarray(p) - np.asarray(q))))


def side(c1, c2, p):
    """+1 when p lies left of the line c1 -> c2, -1 right of it."""
    d = np.asarray(c2) - np.asarray(c1)
    e = np.asarray(p) - np.asarray(c1)
    return 1 if d[0] * e[1] - d[1] * e[0] >= 0 else -1


class NoAssembly(ValueError):
    """The two circles do not meet: the linkage cannot be assembled at these lengths."""


def intersect(c1, r1, c2, r2, which):
    """The point at distance r1 from c1 and r2 from c2 on side `which` of the line c1 -> c2."""
    c1, c2 = np.asarray(c1, float), np.asarray(c2, float)
    d = dist(c1, c2)
    if d == 0 or d > r1 + r2 or d < abs(r1 - r2):
        raise NoAssembly(f"circles of radius {r1:.3f} and {r2:.3f} {d:.3f} apart")
    along = (r1 * r1 - r2 * r2 + d * d) / (2 * d)
    across = math.sqrt(max(r1 * r1 - along * along, 0.0))
    u = (c2 - c1) / d
    n = np.array([-u[1], u[0]])
    return c1 + along * u + which * across * n


class Body:
    """A rigid body: its points in its own frame (origin at its pivot, x axis along a reference
    direction) taken from the drawing."""

    def __init__(self, pivot, ref_angle, points):
        self.pivot = np.asarray(pivot, float)
        self.ref_angle = ref_angle
        back = rot(-ref_angle)
        self.local = {k: back @ (np.asarray(p, float) - self.pivot) for k, p in points.items()}

    def place(self, pivot, angle):
        """World points with the body's pivot at `pivot` and its x axis at world angle `angle`."""
        r = rot(angle)
        return {k: np.asarray(pivot, float) + r @ p for k, p in self.local.items()}


def arm_axis_angle(theta):
    """World angle of an arm axis that points theta counter-clockwise from straight down."""
    return theta - math.pi / 2


def lift_theta(pivot, base, eye_local, lhz, which):
    """The arm's theta at the lift-cylinder length: its eye on the circle about the arm pivot and on
    the circle of the cylinder's length about the cylinder's base."""
    eye = intersect(pivot, float(np.hypot(*eye_local)), base, lhz, which)
    return arg(eye - pivot) - arg(eye_local) + math.pi / 2


# ---------------------------------------------------------------------------------------------
# Z-bar lift arm
# ---------------------------------------------------------------------------------------------


class ZBar:
    """Frame: arm pivot A0, lift-cylinder base C0, tilt-cylinder base C.
    Arm (x axis from A0 to the bucket pivot D): lift-cylinder eye PL, lever pivot P, F point D.
    Lever (pivot P): tilt-cylinder eye B, coupler eye L.  Bucket (pivot D): coupler eye G and T on
    the line G-D beyond D, the line the module's bucket angle refers to.
    The coupler L-G closes the bucket loop.

    Measured angles: gamma = theta - wHA0 (the lift-arm sensor's zero); omega is the tilt-lever
    angle 3 pi / 2 - (angle at P from the arm's normal through P to the eye B, clockwise); SW is
    the world angle of the bucket's reference line D -> T, counted like theta."""

    def __init__(self, d):
        self.d = d
        self.A0 = np.array(d["A0"], float)
        self.C0 = np.array(d["C0"], float)
        self.C = np.array(d["C"], float)
        self.theta_ref = arg(np.array(d["D"]) - self.A0) + math.pi / 2
        self.arm = Body(self.A0, arm_axis_angle(self.theta_ref), {k: d[k] for k in ("PL", "P", "D")})
        lever_ref = arg(np.array(d["B"]) - np.array(d["P"]))
        self.lever = Body(d["P"], lever_ref, {k: d[k] for k in ("B", "L")})
        bucket_ref = arg(np.array(d["T"]) - np.array(d["D"]))
        self.bucket = Body(d["D"], bucket_ref, {k: d[k] for k in ("G", "T")})
        self.coupler = dist(d["L"], d["G"])
        self.wHA0 = d["wHA0"]
        # Assembly sides of the drawing.
        self.side_lift = side(self.A0, self.C0, d["PL"])
        self.side_tilt = side(d["P"], self.C, d["B"])
        self.side_bucket = side(d["D"], d["L"], d["G"])

    # -- placing ---------------------------------------------------------------------------
    def arm_points(self, theta):
        return self.arm.place(self.A0, arm_axis_angle(theta))

    def arm_normal(self, theta):
        """Unit vector from the lever pivot's foot on the arm axis towards the pivot."""
        a = rot(arm_axis_angle(theta))
        n = a @ np.array([0.0, 1.0])
        return n if self.arm.local["P"][1] >= 0 else -n

    def omega_of_lever(self, theta, lever_angle):
        arm = self.arm_points(theta)
        pts = self.lever.place(arm["P"], lever_angle)
        down = -self.arm_normal(theta)  # from P to its foot W
        return 1.5 * math.pi - (-ccw(down, pts["B"] - arm["P"]))

    def lever_angle_of_omega(self, theta, omega):
        down = -self.arm_normal(theta)
        # direction P -> B is `down` turned clockwise by 3 pi / 2 - omega
        b_dir = arg(down) - (1.5 * math.pi - omega)
        return b_dir - arg(self.lever.local["B"])

    def pose(self, theta, lever_angle):
        arm = self.arm_points(theta)
        lever = self.lever.place(arm["P"], lever_angle)
        g = intersect(arm["D"], float(np.hypot(*self.bucket.local["G"])), lever["L"], self.coupler,
                      self.side_bucket)
        # bucket angle: its x axis is the drawing's D -> T; G fixes its rotation
        g_local = self.bucket.local["G"]
        bucket_angle = arg(g - arm["D"]) - arg(g_local)
        bucket = self.bucket.place(arm["D"], bucket_angle)
        omega = self.omega_of_lever(theta, lever_angle)
        sw = arg(bucket["T"] - arm["D"]) + math.pi / 2
        return {
            "theta": theta,
            "gamma": theta - self.wHA0,
            "omega": omega,
            "SW": math.remainder(sw, 2 * math.pi),
            "LHZ": dist(self.C0, arm["PL"]),
            "LKZ": dist(self.C, lever["B"]),
            "HSDP": float(arm["D"][1]),
            "F": dist(lever["L"], arm["D"]),
            "points": {**arm, **lever, **bucket, "A0": self.A0, "C0": self.C0, "C": self.C},
        }

    # -- forward: from the measured angles ---------------------------------------------------
    def from_angles(self, gamma, omega):
        theta = gamma + self.wHA0
        return self.pose(theta, self.lever_angle_of_omega(theta, omega))

    # -- backward: from the cylinder lengths -------------------------------------------------
    def theta_of_lhz(self, lhz):
        return lift_theta(self.A0, self.C0, self.arm.local["PL"], lhz, self.side_lift)

    def from_lengths(self, lhz, lkz):
        theta = self.theta_of_lhz(lhz)
        arm = self.arm_points(theta)
        b = intersect(arm["P"], float(np.hypot(*self.lever.local["B"])), self.C, lkz, self.side_tilt)
        lever_angle = arg(b - arm["P"]) - arg(self.lever.local["B"])
        return self.pose(theta, lever_angle)


# ---------------------------------------------------------------------------------------------
# P-kinematics (the module's own four-bar driven by the auxiliary angle eps)
# ---------------------------------------------------------------------------------------------


class PKin:
    """Frame: arm pivot A0, lift-cylinder base C0.  Arm: lift-cylinder eye PL, bucket pivot Q,
    tilt-cylinder base R, F point FA.  Bucket (pivot Q): tilt-cylinder eye E, F point FB, tip T.
    The tilt cylinder R-E turns the bucket directly.

    eps is the world angle of the bucket's line Q -> E (counted like theta); eta = eps - theta the
    bucket's angle on the arm; the second sensor reads omega = eta + the angle at R between R -> Q
    and R -> E. The module's bucket angle of this family is SW = theta + SW0 - eps = SW0 - eta: it
    counts the bucket's angle on the arm the other way round and does not turn with the arm (the
    chain's own definition; SW0 comes from the drawing)."""

    def __init__(self, d):
        self.d = d
        self.A0 = np.array(d["A0"], float)
        self.C0 = np.array(d["C0"], float)
        self.theta_ref = arg(np.array(d["Q"]) - self.A0) + math.pi / 2
        self.arm = Body(self.A0, arm_axis_angle(self.theta_ref), {k: d[k] for k in ("PL", "Q", "R", "FA")})
        self.bucket = Body(d["Q"], arg(np.array(d["E"]) - np.array(d["Q"])), {k: d[k] for k in ("E", "FB")})
        self.wHA0 = d["wHA0"]
        self.sw0 = d["SW0"]
        self.side_lift = side(self.A0, self.C0, d["PL"])
        self.side_tilt = side(d["Q"], d["R"], d["E"])

    def arm_points(self, theta):
        return self.arm.place(self.A0, arm_axis_angle(theta))

    def pose(self, theta, eps):
        arm = self.arm_points(theta)
        # eps counted from straight down: the world direction of Q -> E is eps - pi / 2
        bucket = self.bucket.place(arm["Q"], eps - math.pi / 2)
        q, r, e = arm["Q"], arm["R"], bucket["E"]
        eta = eps - theta
        omega = eta + abs(ccw(q - r, e - r))
        return {
            "theta": theta,
            "gamma": theta - self.wHA0,
            "eps": eps,
            "eta": eta,
            "omega": omega,
            "SW": self.sw0 - eta,
            "LHZ": dist(self.C0, arm["PL"]),
            "LKZ": dist(r, e),
            "HSDP": float(q[1]),
            "F": dist(arm["FA"], bucket["FB"]),
        }

    def theta_of_lhz(self, lhz):
        return lift_theta(self.A0, self.C0, self.arm.local["PL"], lhz, self.side_lift)

    def from_lengths(self, lhz, lkz):
        theta = self.theta_of_lhz(lhz)
        arm = self.arm_points(theta)
        e = intersect(arm["Q"], float(np.hypot(*self.bucket.local["E"])), arm["R"], lkz, self.side_tilt)
        return self.pose(theta, arg(e - arm["Q"]) + math.pi / 2)


# ---------------------------------------------------------------------------------------------
# Telescopic boom
# ---------------------------------------------------------------------------------------------


class Tele:
    """Frame: boom pivot A0, lift-cylinder base C0, compensation-cylinder base K0.
    Boom (x axis along the telescope's direction of travel): lift-cylinder eye PL,
    compensation-cylinder eye KB, tilt-cylinder base H, lever pivot P, attachment pivot Q and the
    sensor-arm pivot S (those four on the head, which moves out by the extension).
    Lever (pivot P): tilt-cylinder eye B, coupler eye A, sensor rod eye M.
    Attachment (pivot Q): coupler eye AB, tip T.  Sensor arm (pivot S): rod eye N.

    Measured: gamma = theta - wHA0; alpha = the sensor arm's angle at S from S -> P to S -> N,
    counted clockwise; omega = the lever's angle on the boom, counted clockwise from the boom's axis
    to P -> B; SW = the world angle of Q -> T counted like theta."""

    HEAD = ("H", "P", "Q", "S")

    def __init__(self, d):
        self.d = d
        self.A0 = np.array(d["A0"], float)
        self.C0 = np.array(d["C0"], float)
        self.K0 = np.array(d["K0"], float)
        self.boom_ref = d["boom_axis"]  # world angle of the boom's axis in the drawing
        self.theta_ref = self.boom_ref + math.pi / 2
        self.boom = Body(self.A0, self.boom_ref, {k: d[k] for k in ("PL", "KB", "H", "P", "Q", "S")})
        self.lever = Body(d["P"], arg(np.array(d["B"]) - np.array(d["P"])), {k: d[k] for k in ("B", "A", "M")})
        self.attach = Body(d["Q"], arg(np.array(d["T"]) - np.array(d["Q"])), {k: d[k] for k in ("AB", "T")})
        self.sensor = Body(d["S"], 0.0, {"N": d["N"]})
        self.coupler = dist(d["A"], d["AB"])
        self.rod = dist(d["M"], d["N"])
        self.wHA0 = d["wHA0"]
        self.side_lift = side(self.A0, self.C0, d["PL"])
        self.side_attach = side(d["Q"], d["A"], d["AB"])
        self.side_sensor = side(d["S"], d["M"], d["N"])
        self.side_rod = side(d["P"], d["N"], d["M"])

    def boom_points(self, theta, extension):
        axis = arm_axis_angle(theta)
        pts = self.boom.place(self.A0, axis)
        shift = extension * np.array([math.cos(axis), math.sin(axis)])
        for k in self.HEAD:
            pts[k] = pts[k] + shift
        return pts

    def lever_omega(self, theta, lever_angle):
        b_dir = lever_angle + arg(self.lever.local["B"])
        return math.remainder(arm_axis_angle(theta) - b_dir, 2 * math.pi)

    def lever_angle(self, theta, omega):
        return arm_axis_angle(theta) - omega - arg(self.lever.local["B"])

    def pose(self, theta, omega, extension):
        boom = self.boom_points(theta, extension)
        lever = self.lever.place(boom["P"], self.lever_angle(theta, omega))
        ab = intersect(boom["Q"], float(np.hypot(*self.attach.local["AB"])), lever["A"], self.coupler,
                       self.side_attach)
        attach = self.attach.place(boom["Q"], arg(ab - boom["Q"]) - arg(self.attach.local["AB"]))
        n = intersect(boom["S"], float(np.hypot(*self.sensor.local["N"])), lever["M"], self.rod, self.side_sensor)
        alpha = -ccw(boom["P"] - boom["S"], n - boom["S"])
        return {
            "theta": theta,
            "gamma": theta - self.wHA0,
            "alpha": alpha,
            "omega": omega,
            "L": extension,
            "SW": math.remainder(arg(attach["T"] - boom["Q"]) + math.pi / 2, 2 * math.pi),
            "LHZ": dist(self.C0, boom["PL"]),
            "LKZ": dist(boom["H"], lever["B"]),
            "LAGZ": dist(self.K0, boom["KB"]),
            "HSDP": float(boom["Q"][1]),
        }

    def theta_of_lhz(self, lhz):
        return lift_theta(self.A0, self.C0, self.boom.local["PL"], lhz, self.side_lift)

    def omega_of_lkz(self, theta, lkz, extension):
        boom = self.boom_points(theta, extension)
        side_b = side(self.d["P"], self.d["H"], self.d["B"])
        b = intersect(boom["P"], float(np.hypot(*self.lever.local["B"])), boom["H"], lkz, side_b)
        return math.remainder(arm_axis_angle(theta) - arg(b - boom["P"]), 2 * math.pi)

    def from_lengths(self, lhz, lkz, extension):
        theta = self.theta_of_lhz(lhz)
        return self.pose(theta, self.omega_of_lkz(theta, lkz, extension), extension)

    def omega_of_alpha(self, theta, alpha, extension):
        """The lever angle the sensor arm's angle alpha gives (the rod loop closed by circles)."""
        boom = self.boom_points(theta, extension)
        sp = boom["P"] - boom["S"]
        n = boom["S"] + rot(-alpha) @ (sp / np.hypot(*sp)) * float(np.hypot(*self.sensor.local["N"]))
        m = intersect(boom["P"], float(np.hypot(*self.lever.local["M"])), n, self.rod, self.side_rod)
        lever_angle = arg(m - boom["P"]) - arg(self.lever.local["M"])
        return self.lever_omega(theta, lever_angle)
