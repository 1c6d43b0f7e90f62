#!/usr/bin/python3
"""The reference for characterise_bench: makes every film fit that the benchmark wrote
(LAMIVEX_FILM_CASES) with scipy's least squares from the same start, on its own model of the same
design (a Tauc-Lorentz film on a clear substrate with a polished back, at normal incidence), and
prints how often its bounded trust-region fit (method "trf") and its Levenberg-Marquardt fit
(method "lm", without bounds) reach the truth: a cost no more than 1 % above the cost of the truth.
It also times (in CPU time, as the benchmark reports it) the benchmark's timed fit with "trf", alone
and after the same scan over the fringe
orders that the program makes.

Needs python3-scipy (scripts/install-deps installs it); it is no dependency of the program.
Usage: LAMIVEX_FILM_CASES=cases.txt characterise_bench; python3 bench/film_reference.py cases.txt
"""

import sys
import time
from collections import defaultdict

import numpy as np
from scipy.optimize import least_squares

EV_NM = 1239.841984


def tauc_lorentz(p, wavelength):
    """epsilon1 and epsilon2 of Jellison and Modine's model."""
    eg, a, e0, c, einf = p
    e = EV_NM / wavelength
    e0s, egs, cs, es = e0 * e0, eg * eg, c * c, e * e
    alpha = np.sqrt(4 * e0s - cs)
    gamma2 = e0s - cs / 2
    zeta4 = (es - gamma2) ** 2 + alpha * alpha * cs / 4
    a_ln = (egs - e0s) * es + egs * cs - e0s * (e0s + 3 * egs)
    a_atan = (es - e0s) * (e0s + egs) + egs * cs
    below = e - eg
    with np.errstate(divide="ignore", invalid="ignore"):
        below_term = np.where(below == 0, 0.0, below * below / e * np.log(np.abs(below)))
    eps1 = (einf
            + a * c * a_ln / (2 * np.pi * zeta4 * alpha * e0) * np.log((e0s + egs + alpha * eg) / (e0s + egs - alpha * eg))
            - a * a_atan / (np.pi * zeta4 * e0) * (np.pi - np.arctan((2 * eg + alpha) / c) + np.arctan((alpha - 2 * eg) / c))
            + 2 * a * e0 * eg * (es - gamma2) / (np.pi * zeta4 * alpha) * (np.pi + 2 * np.arctan(2 * (gamma2 - egs) / (alpha * c)))
            + a * e0 * c / (np.pi * zeta4) * (-below_term + (e + eg) ** 2 / e * np.log(e + eg)
                                               - eg * np.log((e0s - egs) ** 2 + egs * cs)))
    eps2 = np.where(e > eg, a * e0 * c * below * below / (((es - e0s) ** 2 + cs * es) * e), 0.0)
    return eps1, eps2


def spectrum(x, wavelength, ns):
    """T and R of the film (parameters, then thickness) on the substrate, its back polished."""
    eps1, eps2 = tauc_lorentz(x[:5], wavelength)
    n = np.sqrt(eps1 - 1j * eps2)
    delta = 2 * np.pi * n * x[5] / wavelength
    cos, sin = np.cos(delta), np.sin(delta)
    b, c = cos + 1j * sin / n * ns, 1j * n * sin + cos * ns
    front_r = np.abs((b - c) / (b + c)) ** 2
    front_t = ns * np.abs(2 / (b + c)) ** 2
    b, c = cos + 1j * sin / n, 1j * n * sin + cos
    inside_r = np.abs((ns * b - c) / (ns * b + c)) ** 2
    back_r = ((ns - 1) / (ns + 1)) ** 2
    repeat = 1 - inside_r * back_r
    return front_t * (1 - back_r) / repeat, front_r + front_t * front_t * back_r / repeat


def read_cases(path):
    cases, case = [], None
    with open(path) as f:
        for line in f:
            name, *values = line.split()
            if name == "case":
                case = {"kind": values[0]}
                cases.append(case)
            else:
                case[name] = np.array([float(v) for v in values])
    return cases


def residuals_of(case):
    w, ns = case["wavelength"], case["substrate"]

    def residuals(x):
        t, r = spectrum(x, w, ns)
        out = np.concatenate([t - case["T"], r - case["R"]])
        return np.where(np.isfinite(out), out, 1e3)

    return residuals


def fit(case, start, method):
    residuals = residuals_of(case)
    bounds = (case["lower"], case["upper"]) if method == "trf" else (-np.inf, np.inf)
    return least_squares(residuals, start, bounds=bounds, method=method, ftol=1e-14, xtol=1e-12, gtol=1e-15,
                         max_nfev=4000)


def fringe_order_starts(case):
    """The program's scan: the model held, the thickness in quarter orders, four orders each way."""
    residuals = residuals_of(case)
    start, lower, upper = case["start"], case["lower"], case["upper"]
    shortest = case["wavelength"].min()
    eps1, eps2 = tauc_lorentz(start[:5], np.array([shortest]))
    order = shortest / (2 * np.sqrt(eps1 - 1j * eps2).real[0])
    scan = []
    for s in range(-16, 17):
        d = start[5] + s * order / 4
        if lower[5] <= d <= upper[5]:
            scan.append((d, np.sum(residuals(np.append(start[:5], d)) ** 2)))
    minima = [scan[i] for i in range(len(scan))
              if (i == 0 or scan[i][1] < scan[i - 1][1]) and (i + 1 == len(scan) or scan[i][1] <= scan[i + 1][1])]
    return [d for d, _ in sorted(minima, key=lambda m: m[1])[:3]]


def timed(run, repeats=3):
    best = np.inf
    for _ in range(repeats):
        began = time.process_time()
        run()
        best = min(best, time.process_time() - began)
    return best * 1000


def main():
    # Levenberg-Marquardt without bounds steps through models that are no film at all.
    np.seterr(all="ignore")
    tally = defaultdict(lambda: defaultdict(int))
    for case in read_cases(sys.argv[1]):
        if case["kind"] == "timed":
            ms = timed(lambda: fit(case, case["start"], "trf"))
            print(f"scipy trf, one fit\t{ms:.1f} ms\t{fit(case, case['start'], 'trf').nfev} evaluations")
            continue
        if case["kind"] == "timed-scan":
            def scanned():
                fits = [fit(case, np.append(case["start"][:5], d), "trf") for d in fringe_order_starts(case)]
                return min(fits, key=lambda f: f.cost)
            print(f"scipy trf, fringe-order scan and fits\t{timed(scanned):.1f} ms")
            continue
        truth_cost = np.sum(residuals_of(case)(case["truth"]) ** 2)
        key = tuple(case["truth"])
        tally[key]["fits"] += 1
        for method in ("trf", "lm"):
            result = fit(case, case["start"], method)
            tally[key][method] += np.sum(result.fun ** 2) <= 1.01 * truth_cost
    print("truth (Eg A E0 C einf d)\tfits\ttrf reached\tlm reached")
    for key, counts in tally.items():
        print(" ".join(f"{v:g}" for v in key) + f"\t{counts['fits']}\t{counts['trf']}\t{counts['lm']}")


if __name__ == "__main__":
    main()
