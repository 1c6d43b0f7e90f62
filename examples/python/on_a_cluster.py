#!/usr/bin/python3
"""Fits a design to many measured spectra and runs a tolerance study over many seeds on a Dask
cluster: by default a local one of two worker processes, or the cluster whose scheduler is named.

    on_a_cluster.py DESIGN MEASURED... [--materials FOLDER] [--scheduler tcp://scheduler:8786]
                    [--sigma NM] [--seeds N] [--trials N] [--target QUANTITY BOUND VALUE START END]

Each measured file is fitted on a worker, and each seed's trials run on a worker. The files are
read here and the design is pickled with its optical-constant files, so the workers need the
lamivex module but neither the files nor the Materials folder.
"""

import argparse
import pathlib

import dask.distributed

import lamivex


def fit(design, measurement):
    """The fit of one measured spectrum, on a worker."""
    result = lamivex.fit(design, measurement)
    return result.thickness, result.rms_after, result.end


def tolerance(design, sigma, trials, seed, target):
    """One seed's trials, on a worker: each worker runs one thread, the cluster adds the rest."""
    result = lamivex.tolerance(design, sigma, trials=trials, seed=seed, target=target, threads=1)
    return result.trials, result.yield_fraction, result.R.p95.max()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("design", help="the layer file of the design")
    parser.add_argument("measured", nargs="+", help="measured spectra: wavelength, T and R per line")
    parser.add_argument("--materials", help="the Materials folder (default: the program's, then the user's)")
    parser.add_argument("--scheduler", help="a running cluster's scheduler, such as tcp://scheduler:8786")
    parser.add_argument("--sigma", type=float, default=1.0, help="each layer's thickness error, nm (default 1)")
    parser.add_argument("--seeds", type=int, default=8, help="independent runs of the tolerance study (default 8)")
    parser.add_argument("--trials", type=int, default=1000, help="trials of each run (default 1000)")
    parser.add_argument("--target", nargs=5, metavar=("QUANTITY", "BOUND", "VALUE", "START", "END"),
                        help="what a deposition must meet, as lamivex.Target takes it: R max 0.01 450 650")
    args = parser.parse_args()

    design = lamivex.read_layer_file(args.design, lamivex.Materials(args.materials))
    measurements = [lamivex.read_measurement(path) for path in args.measured]
    target = None
    if args.target:
        quantity, bound, value, start, end = args.target
        target = lamivex.Target(quantity, bound, float(value), float(start), float(end))

    if args.scheduler:
        client = dask.distributed.Client(args.scheduler)
    else:
        client = dask.distributed.Client(dask.distributed.LocalCluster(n_workers=2, threads_per_worker=1,
                                                                       processes=True, dashboard_address=None))
    with client:
        # Sent once to every worker instead of once with each task.
        shared = client.scatter(design, broadcast=True)
        fits = client.map(fit, [shared] * len(measurements), measurements)
        seeds = range(1, args.seeds + 1)
        runs = client.map(tolerance, [shared] * len(seeds), [args.sigma] * len(seeds), [args.trials] * len(seeds),
                          seeds, [target] * len(seeds))
        fitted, spread = client.gather(fits), client.gather(runs)

    print("file\trms_after\tend\t" + "\t".join(f"layer {j}" for j in range(1, len(design.layers) + 1)))
    for path, (thickness, rms, end) in zip(args.measured, fitted):
        print(f"{pathlib.Path(path).name}\t{rms:.6g}\t{end}\t" + "\t".join(f"{t:.6f}" for t in thickness))
    print("seed\ttrials\tyield\tlargest R p95")
    for seed, (trials, meets, largest) in zip(seeds, spread):
        print(f"{seed}\t{trials}\t{'-' if meets is None else f'{meets:.6g}'}\t{largest:.6g}")
    if target:
        total = sum(trials for trials, _, _ in spread)
        print(f"yield of all {total} trials: {sum(t * y for t, y, _ in spread) / total:.6g}")


if __name__ == "__main__":
    main()
