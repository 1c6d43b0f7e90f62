"""Inside the stack from Python: the same numbers as lamivex-sim's tables and the spectrum."""

import unittest

import numpy as np

import lamivex
from test_lamivex import NK, ScratchTestCase, golden_design, run_sim


class InsideStackTest(ScratchTestCase):
    def saved(self, design, name):
        file = self.scratch / f"{name}.layer"
        design.save(file)
        return file

    def test_amplitudes_are_lamivex_sims_quantities_and_give_the_front_reflectance(self):
        materials = lamivex.Materials(NK)
        for angle, polarisation in [(0, "s"), (40, "mean")]:
            with self.subTest(angle=angle, polarisation=polarisation):
                design = golden_design("antireflection", materials)
                design.angle, design.polarisation = angle, polarisation
                design.specular_back = False
                a = lamivex.amplitudes(design)
                spectrum = lamivex.simulate(design)
                np.testing.assert_array_equal(a.R, spectrum.R)
                lights = ["_s", "_p"] if polarisation == "mean" else [""]
                # With a rough back, R is the front face's alone: the mean of |r|² over the lights.
                front = np.mean([np.abs(getattr(a, "r" + light).value) ** 2 for light in lights], axis=0)
                np.testing.assert_allclose(front, a.R, rtol=1e-10, atol=1e-14)
                status, table, messages = run_sim("--materials", NK, "--angle", angle, "--polarisation",
                                                  polarisation, "--quantities", "phaseR,GDT,GDDR",
                                                  self.saved(design, "ar"))
                self.assertEqual((status, messages), (0, []))
                column = 1
                for name, part in [("r", "phase"), ("t", "gd"), ("r", "gdd")]:
                    for light in lights:
                        values = getattr(getattr(a, name + light), part)
                        np.testing.assert_allclose(values, table[:, column], rtol=1e-13, atol=1e-13)
                        column += 1

    def test_field_admittance_and_index_profile_at_one_wavelength(self):
        design = golden_design("mirror-many-layers", lamivex.Materials(NK))
        design.angle, design.polarisation = 0, "s"
        field = lamivex.field(design, 600)
        status, table, _ = run_sim("--materials", NK, "--field", 600, self.saved(design, "mirror"))
        self.assertEqual(status, 0)
        np.testing.assert_allclose(field.depth, table[:, 0], rtol=1e-14)
        np.testing.assert_allclose(field.E2, table[:, 1], rtol=1e-13)
        at = lamivex.field(design, 600, depths=[-10.0, 0.0, 5.5])
        self.assertEqual(at.E2.shape, (3,))
        # At the front face the admittance gives the coating's reflectance.
        locus = lamivex.admittance(design, 600)
        self.assertEqual(locus.depth[0], 0)
        design.specular_back = False
        R = lamivex.simulate(design, [600.0]).R[0]
        self.assertAlmostEqual(abs((1 - locus.Y[0]) / (1 + locus.Y[0])) ** 2, R, places=12)
        profile = lamivex.index_profile(design, 600, depths=[-1.0])
        self.assertEqual((profile.n[0], profile.k[0]), (1.0, 0.0))

    def test_simulate_over_angles_gives_each_angles_spectrum(self):
        design = golden_design("antireflection", lamivex.Materials(NK))
        wavelengths = np.array([450.0, 550.0, 650.0])
        scan = lamivex.simulate(design, wavelengths, angles=[0, 30, 60])
        self.assertEqual(scan.T.shape, (3, 3))
        for row, angle in enumerate([0, 30, 60]):
            design.angle = angle
            spectrum = lamivex.simulate(design, wavelengths)
            np.testing.assert_array_equal(scan.T[row], spectrum.T)
            np.testing.assert_array_equal(scan.R[row], spectrum.R)

    def test_bad_arguments_raise_value_error(self):
        design = golden_design("antireflection", lamivex.Materials(NK))
        for call in [
            lambda: lamivex.field(design, 0),
            lambda: lamivex.field(design, float("nan")),
            lambda: lamivex.field(design, 500, depths=[float("inf")]),
            lambda: lamivex.admittance(design, -1),
            lambda: lamivex.amplitudes(design, [0.0]),
            lambda: lamivex.simulate(design, [500.0], angles=[90]),
            lambda: lamivex.simulate(design, [500.0], angles=[float("nan")]),
        ]:
            with self.assertRaises(ValueError):
                call()


if __name__ == "__main__":
    unittest.main()
