#!/usr/bin/python3
"""Simulates an antireflection coating, fits its layer thicknesses to a measured spectrum and plots
both with matplotlib.

    simulate_and_fit.py [--measured FILE] [--output PICTURE]

Without --measured, the "measurement" is the same coating deposited with thickness errors, with a
little noise. Without --output, the plot is shown in a window.
"""

import argparse

import numpy as np

import lamivex


def antireflection_coating(materials):
    """A four-layer antireflection coating on BK7, polished on both sides; layers from the air side."""
    return lamivex.Design("BK7", [("SiO2", 93), ("TiO2", 122), ("SiO2", 33), ("TiO2", 14)], materials,
                          specular_back=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--measured", help="a measured spectrum: wavelength, T and R per line")
    parser.add_argument("--output", help="save the plot to this picture instead of showing it")
    args = parser.parse_args()
    import matplotlib.pyplot as plt  # only for the plot: the coating above needs none

    materials = lamivex.Materials()  # the program's Materials folder, then the user's
    design = antireflection_coating(materials)
    wavelengths = np.arange(400.0, 800.5, 1.0)
    designed = lamivex.simulate(design, wavelengths)

    if args.measured:
        measurement = lamivex.read_measurement(args.measured)
    else:
        deposited = design.copy()
        deposited.thicknesses = design.thicknesses * [1.04, 1.03, 0.93, 1.05]
        points = np.arange(400.0, 801.0, 5.0)
        truth = lamivex.simulate(deposited, points)
        noise = np.random.default_rng(1).normal(0, 0.0005, (2, len(points)))
        measurement = lamivex.Measurement(points, truth.T + noise[0], truth.R + noise[1])

    result = lamivex.fit(design, measurement)
    print("layer  material  designed  fitted     sigma")
    for number, ((material, _), start, fitted, sigma) in enumerate(
            zip(design.layers, result.start, result.thickness, result.sigma), 1):
        print(f"{number:5}  {material:8}  {start:8.2f}  {fitted:8.2f}  ±{sigma:.2f} nm")
    print(f"RMS difference {result.rms_before:.5f} before, {result.rms_after:.5f} after, "
          f"{result.iterations} iterations")
    fitted = lamivex.simulate(result.design, wavelengths)

    # A measured column holding a value above 1.5 is in percent already, as the program reads it.
    percent = max(measurement.T.max(), measurement.R.max()) > 1.5
    figure, axes = plt.subplots()
    axes.plot(measurement.wavelength, measurement.R * (1 if percent else 100), ".", label="measured R")
    axes.plot(wavelengths, 100 * designed.R, label="designed R")
    axes.plot(wavelengths, 100 * fitted.R, label="fitted R")
    axes.set_xlabel("wavelength (nm)")
    axes.set_ylabel("reflectance (%)")
    axes.legend()
    if args.output:
        figure.savefig(args.output)
    else:
        plt.show()


if __name__ == "__main__":
    main()
