#!/usr/bin/env python3
"""What a change costs, each kind against a size change, on the compositor in WAYLAND_DISPLAY.

  changes.py RUNS TAVELON DEVICE

Each round runs, in an order that turns by one every round: a size change and back (DEVICE
to 1024x768, then to 800x600), a rotation and back (/R90, then /R0), turning DEVICE off and
on again (/E0, then /E1 /X800 /Y600), /bin/true, the floor of any program, and the size
change and the rotation by wlr-randr, as the compositor's own cost of each. Every run is
one tavelon process, timed from spawn to exit (it waits for the compositor's answer); each
kind's cost in a round is the mean of its two runs. Printed: each kind's median time, and per
kind the median over the rounds of (kind - true) / (size change - true), with quartiles: the
share of a size change's cost above the floor that the kind costs (wlr-randr's rotation
against its own size change). Output is discarded; a run
that fails ends the bench."""
import os
import statistics
import sys

# One run's wall time, spawned directly, as the paired benchmarks time it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))
from paired import timed  # noqa: E402


def main():
    runs, tavelon, device = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    change = [tavelon, "/Q", "/D" + device]
    # Each kind: there and back, so every run changes something and the next kind starts
    # from the same desk.
    kinds = {
        "size change": [change + ["/X1024", "/Y768"], change + ["/X800", "/Y600"]],
        "rotation": [change + ["/R90"], change + ["/R0"]],
        "off and on": [change + ["/E0"], change + ["/E1", "/X800", "/Y600"]],
        "true": [["/bin/true"], ["/bin/true"]],
        # The same two changes by wlr-randr, the protocol's reference client: what the
        # compositor itself takes for each (a headless output takes a custom mode).
        "size change, wlr-randr": [["wlr-randr", "--output", device, "--custom-mode", "1024x768"],
                                   ["wlr-randr", "--output", device, "--custom-mode", "800x600"]],
        "rotation, wlr-randr": [["wlr-randr", "--output", device, "--transform", "270"],
                                ["wlr-randr", "--output", device, "--transform", "normal"]],
    }
    names = list(kinds)
    for _ in range(5):  # warm-up: page cache, the compositor's first configurations
        for name in names:
            for command in kinds[name]:
                timed(command)
    times = {name: [] for name in names}
    for round_number in range(runs):
        turn = round_number % len(names)
        for name in names[turn:] + names[:turn]:
            times[name].append(statistics.fmean(timed(command) for command in kinds[name]))
    for name in names:
        print(f"{name}: median {statistics.median(times[name]):.2f} ms")
    for name, size in (("rotation", "size change"), ("off and on", "size change"),
                       ("rotation, wlr-randr", "size change, wlr-randr")):
        shares = [(k - t) / (s - t) for k, s, t in zip(times[name], times[size], times["true"])]
        q = statistics.quantiles(shares, n=4)
        print(f"{name} above the floor, as a share of a size change's: median {statistics.median(shares):.3f} "
              f"(quartiles {q[0]:.3f}..{q[2]:.3f}), {runs} rounds")


main()
