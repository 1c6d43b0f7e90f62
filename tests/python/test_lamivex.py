"""The lamivex module against the batch tools and the model it wraps."""

import concurrent.futures
import copy
import math
import multiprocessing
import os
import pathlib
import signal
import subprocess
import sys
import pickle
import runpy
import shutil
import tempfile
import textwrap
import threading
import unittest
import warnings

import numpy as np

import lamivex

DATA = pathlib.Path(os.environ["LAMIVEX_TEST_DATA"])
NK = DATA / "nk"
CLI = DATA / "cli"
SIM = os.environ["LAMIVEX_SIM"]


def golden_design(name, materials):
    """A design of tests/data/golden as a Design and its grid (start, end, step)."""
    layers, grid, substrate = [], None, None
    for line in (DATA / "golden" / f"{name}.design").read_text().splitlines():
        fields = line.split("\t")
        if fields[0] == "substrate":
            substrate = fields[1:]
        elif fields[0] == "grid":
            grid = tuple(float(f) for f in fields[1:])
        elif fields[0] == "layer":
            layers.append((fields[1], float(fields[2])))
    design = lamivex.Design(substrate[0], layers, materials, substrate_thickness=float(substrate[1]),
                            specular_back=substrate[2] == "polished")
    design.range = grid
    return design


def run_sim(*args):
    """lamivex-sim's exit status, table rows as floats, and message lines."""
    done = subprocess.run([SIM, *map(str, args)], capture_output=True, text=True)
    rows = [[float(f) for f in line.split("\t")] for line in done.stdout.splitlines()[1:]]
    return done.returncode, np.array(rows), done.stderr.splitlines()


def printed(values):
    """Each value as lamivex-sim prints it: 15 significant digits."""
    return np.array([float(f"{v:.15g}") for v in values])


class ScratchTestCase(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = pathlib.Path(scratch.name)


class SimulationTest(ScratchTestCase):
    def test_spectrum_is_lamivex_sims_table_to_the_last_printed_digit(self):
        materials = lamivex.Materials(NK)
        cases = [  # design, angle, polarisation
            ("antireflection", 0, "mean"),
            ("long-stack", 0, "mean"),
            ("mirror-many-layers", 0, "mean"),
            ("metal-on-rough-glass", 0, "mean"),
            ("absorbing-substrate", 0, "mean"),
            ("bare-absorbing-substrate", 0, "mean"),
            ("antireflection", 45, "s"),
            ("mirror-many-layers", 30, "p"),
            ("metal-on-rough-glass", 60, "mean"),
        ]
        for name, angle, polarisation in cases:
            with self.subTest(design=name, angle=angle, polarisation=polarisation):
                design = golden_design(name, materials)
                design.angle, design.polarisation = angle, polarisation
                file = self.scratch / f"{name}.layer"
                design.save(file)
                options = ["--specular-back"] if design.specular_back else []
                status, table, messages = run_sim("--materials", NK, *options, file)
                self.assertEqual((status, messages), (0, []))
                read = lamivex.read_layer_file(file, materials)
                read.specular_back = design.specular_back
                spectrum = lamivex.simulate(read)
                np.testing.assert_array_equal(spectrum.wavelength, table[:, 0])
                np.testing.assert_array_equal(printed(spectrum.T), table[:, 1])
                np.testing.assert_array_equal(printed(spectrum.R), table[:, 2])

    def test_any_wavelengths_give_the_points_of_a_grid_holding_them(self):
        design = golden_design("antireflection", lamivex.Materials(NK))
        grid = lamivex.simulate(design, np.arange(350.0, 1251.0, 3.0))
        scattered = np.array([1250.0, 353.0, 800.0, 800.0])
        spectrum = lamivex.simulate(design, scattered)
        at = [int((w - 350) / 3) for w in scattered]
        np.testing.assert_array_equal(spectrum.T, grid.T[at])
        np.testing.assert_array_equal(spectrum.R, grid.R[at])
        self.assertEqual(lamivex.simulate(design, []).T.shape, (0,))

    def test_a_spectrum_that_is_no_number_is_refused_as_the_tool_refuses_it(self):
        design = lamivex.Design("Glass", [("TiO2", 1e308)], lamivex.Materials(CLI / "Materials"))
        with self.assertRaises(lamivex.Error) as refused:
            lamivex.simulate(design, [400.0, 500.0])
        self.assertTrue(str(refused.exception).startswith("計算結果が数値になりませんでした("), str(refused.exception))

    def test_a_changed_material_file_is_read_again(self):
        folder = self.scratch / "Materials"
        folder.mkdir()
        (folder / "Glass.nk").write_bytes((NK / "Glass.nk").read_bytes())
        film = folder / "Film.nk"
        film.write_text("NK File ver 1.0\nFilm\n1\nnm\tn\tk\n500\t1.5\t0\nComment:\nEOF\n")
        design = lamivex.Design("Glass", [("Film", 100)], lamivex.Materials(folder))
        before = lamivex.simulate(design, [550.0]).R
        film.write_text("NK File ver 1.0\nFilm\n1\nnm\tn\tk\n500\t2.25\t0\nComment:\nEOF\n")
        after = lamivex.simulate(design, [550.0]).R
        self.assertGreater(after[0], before[0] + 0.05)


class MaterialsTest(ScratchTestCase):
    def test_materials_are_interpolated_as_the_model_does(self):
        materials = lamivex.Materials(CLI / "Materials")
        self.assertEqual(materials.names, ["Glass", "SiO2", "TiO2"])
        silica = materials["SiO2"]
        np.testing.assert_array_equal(silica.wavelength, [300, 500, 700, 900])
        n, k = silica.nk([200, 300, 400, 1000])
        np.testing.assert_allclose(n, [1.487, 1.487, 1.4745, 1.452], rtol=0, atol=1e-15)
        np.testing.assert_array_equal(k, [0, 0, 0, 0])
        with self.assertRaises(ValueError):
            silica.wavelength[0] = 1  # the rows are the file's, not the script's

    def test_the_users_folder_comes_after_the_programs(self):
        user = self.scratch / "lamivex" / "Materials"
        user.mkdir(parents=True)
        (user / "MyFilm.nk").write_text("NK File ver 1.0\nMyFilm\n2\nnm\tn\tk\n300\t1.8\t0\n1200\t1.7\t0\nComment:\nmine\nEOF\n")
        saved = os.environ.get("XDG_DATA_HOME")
        os.environ["XDG_DATA_HOME"] = str(self.scratch)
        try:
            materials = lamivex.Materials()
        finally:
            if saved is None:
                del os.environ["XDG_DATA_HOME"]
            else:
                os.environ["XDG_DATA_HOME"] = saved
        self.assertIn("MyFilm", materials)
        self.assertIn("BK7", materials)
        self.assertEqual(materials["MyFilm"].comment.strip(), "mine")

    def test_a_material_file_gives_one_result_in_every_role_here_and_in_lamivex_sim(self):
        folder = self.scratch / "Materials"
        folder.mkdir()
        (folder / "Air.nk").write_text("NK File ver 1.0\nAir\n1\nnm\tn\tk\n500\t1\t0\nComment:\nEOF\n")
        rows = [(300, 1.5, 0.01), (800, 1.45, 0.0)]
        files = {  # name: text, or None where the rows are another material's
            "Tabs": "".join(f"{w}\t{n}\t{k}\n" for w, n, k in rows),
            "Commas": "".join(f"{w},{n},{k}\n" for w, n, k in rows),
            "Short": None,
        }
        for name, table in files.items():
            text = table if table is not None else "".join(f"{w}\t{n}\t{k}\n" for w, n, k in rows[:1])
            (folder / f"{name}.nk").write_text(f"NK File ver 1.0\n{name}\n2\nnm\tn\tk\n{text}Comment:\nEOF\n")
        materials = lamivex.Materials(folder)
        reflectances = {"layer": [], "substrate": []}
        for name in files:
            for role in ("layer", "substrate"):
                with self.subTest(material=name, role=role):
                    design = (lamivex.Design("Air", [(name, 100)], materials) if role == "layer"
                              else lamivex.Design(name, [], materials))
                    design.range = (300, 800, 100)
                    file = self.scratch / f"{name}-{role}.layer"
                    design.save(file)
                    status, table, messages = run_sim("--materials", folder, file)
                    if files[name] is None:
                        self.assertEqual(status, 1)
                        self.assertIn("nkデータ数がヘッダの情報", messages[0])
                        with self.assertRaises(lamivex.Error):
                            lamivex.simulate(design)
                        continue
                    self.assertEqual((status, messages), (0, []))
                    spectrum = lamivex.simulate(design)
                    np.testing.assert_array_equal(printed(spectrum.R), table[:, 2])
                    reflectances[role].append(spectrum.R)
        for role, (tabs, commas) in reflectances.items():
            np.testing.assert_array_equal(commas, tabs, err_msg=role)

class DerivativesTest(unittest.TestCase):
    def test_derivatives_are_the_central_differences_of_the_model(self):
        materials = lamivex.Materials(NK)
        for name, angle, polarisation in [("antireflection", 0, "mean"), ("metal-on-rough-glass", 0, "mean"),
                                          ("absorbing-substrate", 0, "mean"), ("antireflection", 45, "mean"),
                                          ("absorbing-substrate", 60, "p")]:
            with self.subTest(design=name, angle=angle, polarisation=polarisation):
                design = golden_design(name, materials)
                design.angle, design.polarisation = angle, polarisation
                # More points than one pass takes at a time.
                wavelengths = np.linspace(400, 1000, 700)
                exact = lamivex.derivatives(design, wavelengths)
                self.assertEqual(exact.dT.shape, (700, len(design.layers)))
                spectrum = lamivex.simulate(design, wavelengths)
                np.testing.assert_array_equal(exact.T, spectrum.T)
                np.testing.assert_array_equal(exact.R, spectrum.R)
                step = 1e-3
                for j in range(len(design.layers)):
                    thicker, thinner = design.copy(), design.copy()
                    for changed, sign in ((thicker, 1), (thinner, -1)):
                        t = changed.thicknesses
                        t[j] += sign * step
                        changed.thicknesses = t
                    upper, lower = lamivex.simulate(thicker, wavelengths), lamivex.simulate(thinner, wavelengths)
                    np.testing.assert_allclose(exact.dT[:, j], (upper.T - lower.T) / (2 * step), rtol=0, atol=1e-8)
                    np.testing.assert_allclose(exact.dR[:, j], (upper.R - lower.R) / (2 * step), rtol=0, atol=1e-8)


class FitTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.truth = golden_design("antireflection", lamivex.Materials(NK))
        self.wavelengths = np.arange(400.0, 1000.0, 2.0)
        measured = lamivex.simulate(self.truth, self.wavelengths)
        self.measurement = lamivex.Measurement(self.wavelengths, measured.T, measured.R)
        self.start = self.truth.copy()
        self.start.thicknesses = self.truth.thicknesses * [1.06, 0.95, 1.04, 0.97]

    def test_a_fit_recovers_the_thicknesses(self):
        result = lamivex.fit(self.start, self.measurement)
        self.assertEqual(result.end, "converged")
        np.testing.assert_allclose(result.thickness, self.truth.thicknesses, rtol=0, atol=1e-3)
        np.testing.assert_array_equal(result.design.thicknesses, result.thickness)
        np.testing.assert_array_equal(result.start, self.start.thicknesses)
        self.assertLess(result.rms_after, 1e-6)
        self.assertEqual([p.name for p in result.parameters], ["層 1", "層 2", "層 3", "層 4"])
        self.assertEqual(result.warnings, [])

    def test_a_fit_stuck_in_a_local_minimum_warns_with_what_to_try(self):
        start = self.truth.copy()
        start.thicknesses = self.truth.thicknesses * 1.6
        result = lamivex.fit(start, self.measurement)
        self.assertGreater(result.rms_after, 3 * result.noise)
        self.assertTrue(any(w.startswith("判定:") and "試すこと" in w for w in result.warnings), result.warnings)

    def test_a_measured_file_in_percent_fits_the_chosen_layers(self):
        file = self.scratch / "measured.dat"
        rows = zip(self.measurement.wavelength, 100 * self.measurement.T, 100 * self.measurement.R)
        file.write_text("".join(f"{w!r},{t!r},{r!r}\n" for w, t, r in rows))
        start = self.truth.copy()
        start.thicknesses = self.truth.thicknesses * [1, 1, 1.04, 1]
        result = lamivex.fit(start, lamivex.read_measurement(file), vary=[3], fit="T", band=(450, 900))
        np.testing.assert_allclose(result.thickness, self.truth.thicknesses, rtol=0, atol=1e-3)
        self.assertEqual(result.sigma[0], 0)

    def test_the_unit_is_judged_and_said(self):
        self.assertTrue(self.measurement.unit.startswith("fraction (values up to 0.9"), self.measurement.unit)
        self.assertTrue(self.measurement.unit.endswith(", no design to compare)"), self.measurement.unit)
        fraction = lamivex.fit(self.start, self.measurement)
        self.assertTrue(fraction.unit.startswith("fraction (values up to 0.9"), fraction.unit)
        self.assertTrue(fraction.unit.endswith(", nearer the design)"), fraction.unit)
        # T a little above 1, as noise leaves a fraction measurement of a clear part: still fractions.
        noisy = lamivex.Measurement(self.wavelengths, self.measurement.T * 1.045, self.measurement.R)
        self.assertTrue(lamivex.fit(self.start, noisy).unit.startswith("fraction (values up to 1.0"))
        percent = lamivex.Measurement(self.wavelengths, 100 * self.measurement.T, 100 * self.measurement.R)
        self.assertTrue(percent.unit.endswith(", above 1.05)"), percent.unit)
        result = lamivex.fit(self.start, percent)
        self.assertTrue(result.unit.startswith("percent (values up to 9"), result.unit)
        np.testing.assert_allclose(result.thickness, self.truth.thicknesses, rtol=0, atol=1e-3)
        self.assertEqual(lamivex.fit(self.start, percent, percent=True).unit, "percent (as given)")

    def test_a_cell_without_a_number_is_refused_by_its_row(self):
        file = self.scratch / "gaps.dat"
        rows = [f"{w!r},{t!r},{r!r}" for w, t, r in zip(self.wavelengths, self.measurement.T, self.measurement.R)]
        rows[9] = f"{self.wavelengths[9]!r},nan,{self.measurement.R[9]!r}"
        file.write_text("\n".join(rows) + "\n")
        with self.assertRaises(lamivex.Error) as refused:
            lamivex.fit(self.start, lamivex.read_measurement(file))
        self.assertIn("10 行目(波長 418、T nan、", str(refused.exception))

    def test_a_fit_the_program_refuses_raises_its_message(self):
        with self.assertRaises(lamivex.Error) as refused:
            lamivex.fit(self.start, self.measurement, band=(1200, 1300))
        self.assertTrue(str(refused.exception))


class ColourAndToleranceTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.design = golden_design("antireflection", lamivex.Materials(NK))
        self.file = self.scratch / "design.layer"
        self.design.save(self.file)

    def test_colour_is_lamivex_sims(self):
        design = self.design
        done = subprocess.run([SIM, "--materials", NK, "--specular-back", "--colour", "--illuminant", "A",
                               "--observer", "10", self.file], capture_output=True, text=True, check=True)
        rows = {line.split("\t")[0]: [float(f) for f in line.split("\t")[1:]] for line in done.stdout.splitlines()[1:]}
        colour = lamivex.colour(design, illuminant="A", observer=10)
        for quantity, c in (("T", colour.T), ("R", colour.R)):
            np.testing.assert_array_equal(printed([*c.xyz, c.x, c.y, *c.lab]), rows[quantity])
        self.assertIsNone(colour.delta_e_00_T)

        # Measured on every nanometre the colour is weighted at, so nothing is left to interpolate.
        measured = lamivex.simulate(design, np.arange(370.0, 800.0, 1.0))
        against = lamivex.colour(design, lamivex.Measurement(measured.wavelength, measured.T, measured.R))
        self.assertAlmostEqual(against.delta_e_ab_T, 0, places=9)
        self.assertAlmostEqual(against.delta_e_00_R, 0, places=9)

    def test_tolerance_is_lamivex_sims(self):
        design = self.design
        status, table, messages = run_sim("--materials", NK, "--specular-back", "--tolerance", "2%", "--trials", 200,
                                          "--seed", 7, self.file)
        self.assertEqual((status, messages), (0, []))
        band = lamivex.tolerance(design, 2, percent=True, trials=200, seed=7)
        for column, values in enumerate([band.T.p5, band.T.p50, band.T.p95, band.R.p5, band.R.p50, band.R.p95], 1):
            np.testing.assert_array_equal(printed(values), table[:, column])
        self.assertIsNone(band.yield_fraction)
        target = lamivex.Target("R", "max", 0.01, 450, 650)
        self.assertEqual(lamivex.tolerance(design, 0, target=target, trials=10).yield_fraction,
                         1.0 if max(lamivex.simulate(design, np.arange(450.0, 651.0)).R) <= 0.01 else 0.0)


class ArgumentTest(unittest.TestCase):
    def test_every_bad_argument_raises_value_error(self):
        materials = lamivex.Materials(NK)
        design = golden_design("antireflection", materials)
        measurement = lamivex.Measurement([400, 500], [0.9, 0.9], [0.1, 0.1])
        cases = {
            "NaN wavelength": lambda: lamivex.simulate(design, [500, math.nan]),
            "infinite wavelength": lambda: lamivex.derivatives(design, [math.inf]),
            "wavelength of 0 nm": lambda: lamivex.simulate(design, [0.0, 500]),
            "negative wavelength": lambda: lamivex.simulate(design, [-400.0]),
            "wavelengths in two dimensions": lambda: lamivex.simulate(design, np.ones((2, 3))),
            "wavelengths as text": lambda: lamivex.simulate(design, "400"),
            "wavelengths not numbers": lambda: lamivex.simulate(design, ["a", "b"]),
            "negative thickness": lambda: setattr(design, "layers", [("HighIndex", -1)]),
            "NaN thickness": lambda: setattr(design, "layers", [("HighIndex", math.nan)]),
            "thickness as text": lambda: setattr(design, "layers", [("HighIndex", "100")]),
            "negative thicknesses": lambda: setattr(design, "thicknesses", [1, 2, -3, 4]),
            "too few thicknesses": lambda: setattr(design, "thicknesses", [1, 2]),
            "a layer not a pair": lambda: setattr(design, "layers", [("HighIndex", 1, 2)]),
            "layers as text": lambda: setattr(design, "layers", "HighIndex"),
            "1000 layers": lambda: setattr(design, "layers", [("HighIndex", 1)] * 1000),
            "unknown material": lambda: setattr(design, "layers", [("Unobtainium", 10)]),
            "unknown substrate": lambda: setattr(design, "substrate", "Unobtainium"),
            "material not a name": lambda: setattr(design, "substrate", 3),
            "negative substrate thickness": lambda: setattr(design, "substrate_thickness", -1),
            "angle of 90": lambda: setattr(design, "angle", 90),
            "negative angle": lambda: setattr(design, "angle", -1),
            "NaN angle": lambda: setattr(design, "angle", math.nan),
            "unknown polarisation": lambda: setattr(design, "polarisation", "circular"),
            "polarisation not a word": lambda: setattr(design, "polarisation", 1),
            "range of two": lambda: setattr(design, "range", (400, 800)),
            "new design with a bad angle": lambda: lamivex.Design("Glass", [], materials, angle=95),
            "measurement of unequal columns": lambda: lamivex.Measurement([400, 500], [0.9], [0.1, 0.1]),
            "empty measurement": lambda: lamivex.Measurement([], [], []),
            "fit of layer 0": lambda: lamivex.fit(design, measurement, vary=[0]),
            "fit of layer 5": lambda: lamivex.fit(design, measurement, vary=[5]),
            "fit of X": lambda: lamivex.fit(design, measurement, fit="X"),
            "band of one value": lambda: lamivex.fit(design, measurement, band=[400]),
            "unknown illuminant": lambda: lamivex.colour(design, illuminant="D75"),
            "unknown observer": lambda: lamivex.colour(design, observer=5),
            "no trials": lambda: lamivex.tolerance(design, 1, trials=0),
            "negative sigma": lambda: lamivex.tolerance(design, -1),
            "negative seed": lambda: lamivex.tolerance(design, 1, seed=-1),
            "negative threads": lambda: lamivex.tolerance(design, 1, threads=-1),
            "trials beyond any whole number the program counts": lambda: lamivex.tolerance(design, 1, trials=10**20),
            "trials of a fraction": lambda: lamivex.tolerance(design, 1, trials=1.5),
            "seed of a fraction": lambda: lamivex.tolerance(design, 1, seed=np.float64(2)),
            "seed beyond 64 bits": lambda: lamivex.tolerance(design, 1, seed=2**64),
            "percent as text": lambda: lamivex.tolerance(design, 1, percent="yes"),
            "fit in percent as text": lambda: lamivex.fit(design, measurement, percent="no"),
            "fit of layer True": lambda: lamivex.fit(design, measurement, vary=[True]),
            "sigma of a material not in the design": lambda: lamivex.tolerance(design, {"Metal": 1}),
            "unknown target quantity": lambda: lamivex.Target("A", "min", 0.5, 400, 500),
            "unknown target bound": lambda: lamivex.Target("T", "least", 0.5, 400, 500),
        }
        before = design.layers
        for name, call in cases.items():
            with self.subTest(name):
                with self.assertRaises(ValueError) as raised:
                    call()
                self.assertNotEqual(str(raised.exception), "")
        self.assertEqual(design.layers, before)
        with self.assertRaises(KeyError):
            materials["Unobtainium"]

    def test_numpy_integers_stand_for_whole_numbers(self):
        design = golden_design("antireflection", lamivex.Materials(NK))
        wavelengths = np.arange(400.0, 900.0, 5.0)
        measured = lamivex.simulate(design, wavelengths)
        start = design.copy()
        start.thicknesses = design.thicknesses * [1.03, 1, 1, 1]
        measurement = lamivex.Measurement(wavelengths, measured.T, measured.R)
        np.testing.assert_array_equal(lamivex.fit(start, measurement, vary=np.array([1, 3])).thickness,
                                      lamivex.fit(start, measurement, vary=[1, 3]).thickness)
        spread = lamivex.tolerance(design, 1, wavelengths, trials=np.int64(20), seed=np.uint64(5), threads=np.int32(1),
                                   percent=np.bool_(True))
        np.testing.assert_array_equal(spread.R.p50,
                                      lamivex.tolerance(design, 1, wavelengths, trials=20, seed=5, percent=True).R.p50)


class RefusedFileTest(ScratchTestCase):
    def test_a_refused_file_raises_the_programs_messages(self):
        huge = self.scratch / "Materials"
        huge.mkdir()
        for name in ("Glass", "SiO2", "TiO2"):
            (huge / f"{name}.nk").write_bytes((CLI / "Materials" / f"{name}.nk").read_bytes())
        (huge / "SiO2.nk").write_text("NK File ver 1.0\nSiO2\n1\nnm\tn\tk\n500\t1e999\t0\nComment:\nEOF\n")
        files = {
            "missing.layer": None,
            "angle.layer": "LayerFile ver 1.0\nLayer:\n1,TiO2,55\nSubstrate:\nGlass,1\nSimulation:\n400,800,50,Yes,Yes,95,s\nEOF\n",
            "not-a-layer-file.layer": "NK File ver 1.0\n",
            "no-substrate.layer": "LayerFile ver 1.0\nLayer:\n1,TiO2,55\nSimulation:\n400,800,50,Yes,Yes\nEOF\n",
            "missing-material.layer": (CLI / "missing-material.layer").read_text(),
            "bad-range.layer": "LayerFile ver 1.0\nLayer:\n1,TiO2,55\nSubstrate:\nGlass,1\nSimulation:\n800,400,50,Yes,Yes\nEOF\n",
        }
        cases = [(name, CLI / "Materials") for name in files] + [("two-layers.layer", huge)]
        for name, folder in cases:
            with self.subTest(file=name, materials=folder.name):
                file = self.scratch / name
                if files.get(name) is not None:
                    file.write_text(files[name])
                elif name == "two-layers.layer":
                    file = CLI / name
                status, _, expected = run_sim("--materials", folder, file)
                self.assertEqual(status, 1)
                with self.assertRaises(lamivex.Error) as refused:
                    lamivex.simulate(lamivex.read_layer_file(file, lamivex.Materials(folder)))
                self.assertEqual(str(refused.exception).split("\n"), expected)

    def test_a_design_that_cannot_be_written_raises_the_programs_message(self):
        design = golden_design("antireflection", lamivex.Materials(NK))
        with self.assertRaises(lamivex.Error) as refused:
            design.save(self.scratch / "no such folder" / "design.layer")
        self.assertEqual(str(refused.exception), "ファイルを書き込めませんでした(design.layer)")


class RoundTripTest(ScratchTestCase):
    def test_a_saved_design_reads_back_as_it_was(self):
        materials = lamivex.Materials(NK)
        design = lamivex.Design("Glass", [("HighIndex", 12.5), ("LowIndex", 33.3)], materials,
                                substrate_thickness=0.7, angle=12.5, polarisation="p")
        design.range = (300, 900, 0.5)
        file = self.scratch / "design.layer"
        design.save(file)
        read = lamivex.read_layer_file(file, materials)
        for attribute in ("substrate", "substrate_thickness", "angle", "polarisation", "layers", "range"):
            self.assertEqual(getattr(read, attribute), getattr(design, attribute), attribute)
        self.assertIn("Yes,Yes", file.read_text())
        self.assertEqual(len(read.wavelengths()), 1201)


def long_design():
    materials = lamivex.Materials(NK)
    return lamivex.Design("Glass", [("HighIndex", 100), ("LowIndex", 150)] * 499 + [("Metal", 10)], materials)


class InterruptTest(unittest.TestCase):
    def test_ctrl_c_stops_every_long_call(self):
        design = long_design()
        # The fit looks at Ctrl+C after each iteration: these are short, and there are many.
        fitted = lamivex.Design("Glass", [("HighIndex", 100), ("LowIndex", 150)] * 30, design.materials)
        fitted.specular_back = True
        measured = lamivex.Measurement(np.linspace(400, 900, 1000), np.full(1000, 0.5), np.full(1000, 0.5))
        calls = {
            "simulate": lambda: lamivex.simulate(design, np.linspace(400, 900, 500000)),
            "derivatives": lambda: lamivex.derivatives(design, np.linspace(400, 900, 50000)),
            "fit": lambda: lamivex.fit(fitted, measured),
            "tolerance": lambda: lamivex.tolerance(design, 1, wavelengths=np.linspace(400, 900, 3000), trials=100000),
        }
        for name, call in calls.items():
            with self.subTest(name):
                # The signal goes once the call has let go of the interpreter, so it comes while the
                # call runs however fast the machine.
                function = getattr(lamivex, name)
                running = threading.Event()
                sys.setprofile(lambda frame, event, arg: running.set() if arg is function else None)
                sender = threading.Thread(target=lambda: running.wait() and os.kill(os.getpid(), signal.SIGINT))
                sender.start()
                try:
                    with self.assertRaises(KeyboardInterrupt):
                        call()
                finally:
                    sys.setprofile(None)
                    running.set()
                    sender.join()


def simulate_elsewhere(design, wavelengths):
    """What another process computes of a design it was sent."""
    return lamivex.simulate(design, wavelengths).R


class TravelTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.folder = self.scratch / "Materials"
        shutil.copytree(NK, self.folder)
        self.design = golden_design("antireflection", lamivex.Materials(self.folder))
        self.wavelengths = np.arange(400.0, 800.0, 10.0)

    def test_every_object_and_result_pickles_and_copies_to_an_equal_one(self):
        design = self.design
        measured = lamivex.simulate(design, self.wavelengths)
        measurement = lamivex.Measurement(self.wavelengths, measured.T, measured.R)
        objects = {
            "Design": design,
            "Materials": design.materials,
            "Material": design.materials["HighIndex"],
            "Measurement": measurement,
            "Target": lamivex.Target("R", "max", 0.01, 450, 650),
            "Spectrum": measured,
            "Derivatives": lamivex.derivatives(design, self.wavelengths),
            "FitResult": lamivex.fit(design, measurement),
            "ColourResult": lamivex.colour(design, measurement),
            "ToleranceResult": lamivex.tolerance(design, 1, self.wavelengths, trials=20,
                                                 target=lamivex.Target("R", "max", 0.5, 450, 650)),
        }

        def same(a, b, path):
            self.assertIs(type(a), type(b), path)
            if isinstance(a, np.ndarray):
                np.testing.assert_array_equal(a, b, path)
            elif isinstance(a, (list, tuple)):
                self.assertEqual(len(a), len(b), path)
                for i, (x, y) in enumerate(zip(a, b)):
                    same(x, y, f"{path}[{i}]")
            elif type(a).__module__ == "lamivex" and type(a).__eq__ is object.__eq__:
                for name in (n for n in dir(a) if not n.startswith("_")):
                    value = getattr(a, name)
                    if not callable(value):
                        same(value, getattr(b, name), f"{path}.{name}")
            elif isinstance(a, float) and math.isnan(a):
                self.assertTrue(math.isnan(b), path)
            else:
                self.assertEqual(a, b, path)

        for name, value in objects.items():
            with self.subTest(name):
                self.assertRegex(repr(value), r"^<?lamivex\.")
                self.assertNotIn(" object at 0x", repr(value))
                for twin in (pickle.loads(pickle.dumps(value)), copy.deepcopy(value), copy.copy(value)):
                    same(value, twin, name)
        copied = copy.deepcopy(objects["Spectrum"])
        copied.R[0] = 2
        self.assertNotEqual(objects["Spectrum"].R[0], 2)

    def test_a_design_carries_its_files_to_a_process_without_them(self):
        sent = pickle.dumps(self.design)
        measured = lamivex.simulate(self.design, self.wavelengths)
        shutil.rmtree(self.folder)
        arrived = pickle.loads(sent)
        np.testing.assert_array_equal(lamivex.simulate(arrived, self.wavelengths).R, measured.R)
        self.assertEqual(sorted(arrived.materials), ["Glass", "HighIndex", "LowIndex"])
        arrived.thicknesses = arrived.thicknesses * 1.1
        result = lamivex.fit(arrived, lamivex.Measurement(self.wavelengths, measured.T, measured.R))
        np.testing.assert_allclose(result.thickness, self.design.thicknesses, rtol=0, atol=1e-3)

    def test_a_process_pool_computes_what_this_process_does(self):
        designs = []
        for scale in (0.9, 1.0, 1.1):
            design = self.design.copy()
            design.thicknesses = design.thicknesses * scale
            designs.append(design)
        # A fresh interpreter in each worker: nothing of this one's state is inherited.
        with concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("spawn")) as pool:
            results = list(pool.map(simulate_elsewhere, designs, [self.wavelengths] * len(designs)))
        for design, result in zip(designs, results):
            np.testing.assert_array_equal(result, lamivex.simulate(design, self.wavelengths).R)


class MaterialFromNumbersTest(ScratchTestCase):
    def test_a_material_from_arrays_is_the_file_the_program_would_read(self):
        catalogue = lamivex.Materials(NK)
        high = catalogue["HighIndex"]
        mine = lamivex.Material.from_arrays("MyHigh", high.wavelength[::-1], high.n[::-1], high.k[::-1],
                                            comment="from a paper\nEOF")
        np.testing.assert_array_equal(mine.nk([333.3, 512, 1e4])[0], high.nk([333.3, 512, 1e4])[0])
        self.assertEqual(mine.comment.split(), ["from", "a", "paper", "EOF"])
        catalogue.add(mine)
        self.assertIn("MyHigh", catalogue)
        theirs = lamivex.Design("Glass", [("HighIndex", 100), ("LowIndex", 80)], catalogue)
        ours = lamivex.Design("Glass", [("MyHigh", 100), ("LowIndex", 80)], catalogue)
        wavelengths = np.arange(300.0, 900.0, 7.0)
        np.testing.assert_array_equal(lamivex.simulate(ours, wavelengths).R, lamivex.simulate(theirs, wavelengths).R)
        np.testing.assert_array_equal(lamivex.colour(ours).R.lab, lamivex.colour(theirs).R.lab)

        folder = self.scratch / "Materials"
        folder.mkdir()
        mine.save(folder / "MyHigh.nk")
        np.testing.assert_array_equal(lamivex.Materials(folder)["MyHigh"].n, mine.n)
        with self.assertRaises(lamivex.Error):
            mine.save(self.scratch / "no folder" / "MyHigh.nk")

    def test_rows_the_program_could_not_use_are_refused(self):
        cases = {
            "no rows": ("Film", [], [], []),
            "wavelength of 0": ("Film", [0, 500], [1.5, 1.5], [0, 0]),
            "NaN index": ("Film", [400, 500], [1.5, math.nan], [0, 0]),
            "negative k": ("Film", [400, 500], [1.5, 1.5], [0, -0.1]),
            "unequal columns": ("Film", [400, 500], [1.5], [0, 0]),
            "more rows than the reader takes": ("Film", np.arange(1.0, 5002.0), np.ones(5001), np.zeros(5001)),
            "a name with a folder in it": ("../Film", [400], [1.5], [0]),
            "no name": ("", [400], [1.5], [0]),
        }
        for name, arguments in cases.items():
            with self.subTest(name), self.assertRaises(ValueError):
                lamivex.Material.from_arrays(*arguments)


class DispersionModelTest(ScratchTestCase):
    def test_a_model_material_is_the_file_lamivex_material_writes(self):
        model = lamivex.DispersionModel("tauc-lorentz", Eg=4.1, A=180)
        self.assertEqual(model.parameters["Eg"], 4.1)
        folder = self.scratch / "Materials"
        folder.mkdir()
        tool = pathlib.Path(SIM).with_name("lamivex-material")
        subprocess.run([tool, "--model", "tauc-lorentz", "--parameters", "Eg=4.1,A=180", "--range", "300", "1200",
                        "Film", "--materials", folder], check=True, capture_output=True)
        material = lamivex.Material.from_model("Film", model, 300, 1200)
        self.assertEqual(material.text, (folder / "Film.nk").read_text())
        # Between the rows the interpolation follows the model within the file's promise.
        between = np.linspace(300, 1200, 997)
        for table, formula in zip(material.nk(between), model.nk(between)):
            np.testing.assert_allclose(table, formula, rtol=0, atol=1e-4)
        self.assertEqual(pickle.loads(pickle.dumps(model)), model)

    def test_models_the_program_refuses_are_refused(self):
        cases = {
            "unknown kind": (ValueError, lambda: lamivex.DispersionModel("lorentz")),
            "unknown parameter": (ValueError, lambda: lamivex.DispersionModel("cauchy", Eg=4)),
            "too many terms": (ValueError, lambda: lamivex.DispersionModel("sellmeier", terms=np.int64(9))),
            "NaN parameter": (ValueError, lambda: lamivex.DispersionModel("constant", n=math.nan)),
            "negative index": (lamivex.Error, lambda: lamivex.DispersionModel("constant", n=-1).nk([500])),
            "model without a physical index on the range": (lamivex.Error, lambda: lamivex.Material.from_model(
                "Film", lamivex.DispersionModel("tauc-lorentz", Eg=4.1, E0=1), 300, 800)),
            "range backwards": (ValueError, lambda: lamivex.Material.from_model(
                "Film", lamivex.DispersionModel("constant"), 800, 400)),
            "range from 0 nm": (ValueError, lambda: lamivex.Material.from_model(
                "Film", lamivex.DispersionModel("constant"), 0, 400)),
        }
        for name, (error, call) in cases.items():
            with self.subTest(name), self.assertRaises(error):
                call()


class HalfMadeObjectTest(unittest.TestCase):
    def test_an_object_made_without_init_is_refused_not_read(self):
        uses = {
            "Design": "x.angle", "Materials": "x.names", "Material": "x.n", "Measurement": "x.T",
            "FitResult": "x.design", "FitParameter": "x.value", "Colour": "x.x", "ColourResult": "repr(x)",
            "Spectrum": "x.R", "Derivatives": "x.dT", "Band": "x.p50", "ToleranceResult": "x.trials",
            "Target": "repr(x)", "DispersionModel": "x.parameters",
        }
        for name, use in uses.items():
            with self.subTest(name):
                script = textwrap.dedent(f"""
                    import lamivex
                    x = lamivex.{name}.__new__(lamivex.{name})
                    try:
                        {use}
                    except TypeError as refused:
                        print("refused:", refused)
                    try:
                        lamivex.simulate(lamivex.Design.__new__(lamivex.Design))
                    except TypeError:
                        print("refused as an argument")
                    """)
                done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(f"refused: lamivex.{name} object", done.stdout)
                self.assertIn("refused as an argument", done.stdout)


class OnAClusterTest(ScratchTestCase):
    def test_the_cluster_example_computes_what_this_process_does(self):
        try:
            import dask.distributed  # noqa: F401
        except ImportError:
            self.skipTest("dask.distributed is not installed")
        materials = lamivex.Materials(NK)
        design = golden_design("antireflection", materials)
        layer_file = self.scratch / "design.layer"
        design.save(layer_file)
        wavelengths = np.arange(400.0, 900.0, 5.0)
        files, expected = [], []
        for number, scale in enumerate([[1.03, 1, 0.98, 1], [1, 1.02, 1, 0.97], [0.99, 1, 1, 1.01]]):
            deposited = design.copy()
            deposited.thicknesses = design.thicknesses * scale
            measured = lamivex.simulate(deposited, wavelengths)
            file = self.scratch / f"measured-{number}.dat"
            file.write_text("".join(f"{w!r},{t!r},{r!r}\n" for w, t, r in zip(wavelengths, measured.T, measured.R)))
            files.append(file)
            expected.append(lamivex.fit(design, lamivex.read_measurement(file)).thickness)
        example = (pathlib.Path(os.environ["LAMIVEX_EXAMPLES"]) / "on_a_cluster.py").resolve()
        done = subprocess.run([sys.executable, example, layer_file, *files, "--materials", NK, "--seeds", "3",
                               "--trials", "50", "--target", "R", "max", "0.02", "450", "650"],
                              capture_output=True, text=True, cwd=self.scratch)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        for file, thickness, line in zip(files, expected, lines[1:4]):
            fields = line.split("\t")
            self.assertEqual(fields[0], file.name)
            self.assertEqual([float(f) for f in fields[3:]], [float(f"{t:.6f}") for t in thickness])
        target = lamivex.Target("R", "max", 0.02, 450, 650)
        for seed, line in zip((1, 2, 3), lines[5:8]):
            local = lamivex.tolerance(design, 1.0, trials=50, seed=seed, target=target)
            self.assertEqual(line.split("\t")[:3], [str(seed), "50", f"{local.yield_fraction:.6g}"])
        self.assertTrue(lines[8].startswith("yield of all 150 trials: "))


class ExampleTest(unittest.TestCase):
    def test_the_examples_coating_reflects_less_than_bare_glass(self):
        # Its definitions alone: run under another name than __main__, the script does not plot.
        example = runpy.run_path(str(pathlib.Path(os.environ["LAMIVEX_EXAMPLES"]) / "simulate_and_fit.py"))
        materials = lamivex.Materials()
        coated = example["antireflection_coating"](materials)
        bare = lamivex.Design("BK7", [], materials, specular_back=True)
        # The front surface alone: a rough back returns nothing.
        coated.specular_back = bare.specular_back = False
        wavelengths = np.arange(450.0, 651.0, 10.0)
        self.assertLess(lamivex.simulate(coated, wavelengths).R.max(), lamivex.simulate(bare, wavelengths).R.min())

    def test_the_example_runs(self):
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            self.skipTest("matplotlib is not installed")
        example = pathlib.Path(os.environ["LAMIVEX_EXAMPLES"]) / "simulate_and_fit.py"
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([sys.executable, example, "--output", pathlib.Path(scratch) / "plot.png"], check=True,
                           env={**os.environ, "MPLBACKEND": "Agg"})
            self.assertTrue((pathlib.Path(scratch) / "plot.png").exists())


if __name__ == "__main__":
    unittest.main()
