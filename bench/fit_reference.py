#!/usr/bin/python3
"""The reference for fit_truth_bench: fits every case that the benchmark wrote (LAMIVEX_FIT_CASES)
with scipy's bounded trust-region least squares (method "trf") from the same start, on its own
model of the same stack (transparent layers on a transparent substrate, reflectance of the front
side at normal incidence), and prints how often each design reaches the truth: a cost no more than
1 % above the cost of the true thicknesses.

Needs python3-scipy (scripts/install-deps installs it); it is no dependency of the program.
Usage: LAMIVEX_FIT_CASES=cases.txt fit_bench_binary; python3 bench/fit_reference.py cases.txt
"""

import sys
from collections import defaultdict

import numpy as np
from scipy.optimize import least_squares


def reflectance(thickness, wavelength, index, substrate):
    """R of the stack (index[j] at every wavelength for layer j, from the air side)."""
    b = np.ones_like(wavelength, dtype=complex)
    c = substrate.astype(complex)
    for d, n in zip(reversed(thickness), reversed(index)):
        delta = 2 * np.pi * n * d / wavelength
        cos, sin = np.cos(delta), np.sin(delta)
        b, c = cos * b + 1j * sin / n * c, 1j * n * sin * b + cos * c
    r = (b - c) / (b + c)
    return np.abs(r) ** 2


def read_cases(path):
    cases, case = [], None
    with open(path) as f:
        for line in f:
            name, *values = line.split()
            if name == "case":
                case = {"layers": int(values[0]), "noise": float(values[1])}
                cases.append(case)
            else:
                case[name] = np.array([float(v) for v in values])
    return cases


def main():
    tally = defaultdict(lambda: [0, 0])
    for case in read_cases(sys.argv[1]):
        w = case["wavelength"]
        index = [case["high"] if m == 0 else case["low"] for m in case["materials"]]
        measured = case["measured"]

        def residuals(d):
            return reflectance(d, w, index, case["substrate"]) - measured

        start = case["start"]
        fit = least_squares(residuals, start, bounds=(np.zeros_like(start), 2 * start), method="trf",
                            ftol=1e-14, xtol=1e-12, gtol=1e-15, max_nfev=2000)
        truth_cost = np.sum(residuals(case["truth"]) ** 2)
        key = (case["layers"], case["noise"])
        tally[key][0] += np.sum(fit.fun ** 2) <= 1.01 * truth_cost + 1e-20
        tally[key][1] += 1
    print("layers\tnoise\treached\tfits")
    for (layers, noise), (reached, fits) in sorted(tally.items()):
        print(f"{layers}\t{noise:g}\t{reached}\t{fits}")


if __name__ == "__main__":
    main()
