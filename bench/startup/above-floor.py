#!/usr/bin/env python3
"""Start-up cost of two builds above a do-nothing program. Usage: above-floor.py ROUNDS OLD NEW
Each round times a block of runs of /bin/true, OLD /? and NEW /? (in turn, the order reversed
every other round), and takes (NEW - true) / (OLD - true) from that round's medians: the share
of the old build's own cost that the new build pays, the process start both share set aside."""
import os
import statistics
import sys
import time

NULL = os.open(os.devnull, os.O_WRONLY)
BLOCK = 40


def timed(command):
    """Wall time of one run in microseconds, spawned directly (no shell)."""
    actions = [(os.POSIX_SPAWN_DUP2, NULL, 1), (os.POSIX_SPAWN_DUP2, NULL, 2)]
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(command[0], command, os.environ, file_actions=actions)
    os.waitpid(pid, 0)
    return (time.perf_counter_ns() - start) / 1e3


def block(command):
    return statistics.median(timed(command) for _ in range(BLOCK))


def main():
    rounds = int(sys.argv[1])
    commands = {"floor": ["/bin/true"], "old": [sys.argv[2], "/?"], "new": [sys.argv[3], "/?"]}
    for command in commands.values():  # warm-up: page cache
        block(command)
    medians = {name: [] for name in commands}
    shares = []
    for i in range(rounds):
        order = list(commands) if i % 2 == 0 else list(reversed(commands))
        this = {name: block(commands[name]) for name in order}
        for name, value in this.items():
            medians[name].append(value)
        shares.append((this["new"] - this["floor"]) / (this["old"] - this["floor"]))
    q = statistics.quantiles(shares, n=4)
    print(", ".join(f"{name} {statistics.median(values):.0f} us" for name, values in medians.items()))
    print(f"new/old above the floor: median {statistics.median(shares):.2f} (quartiles {q[0]:.2f}..{q[2]:.2f}), {rounds} rounds")


if __name__ == "__main__":
    main()
