#!/usr/bin/env python3
"""Runs commands in rounds from Python, as a Python program starts another
(subprocess, which leaves the child no descriptor but 0, 1 and 2), and
prints each round's wall times in nanoseconds, one column per command
(in the order given, whatever order the round ran them in).
    launch.py RUNS COMMAND... with the commands separated by '--'
A command that starts with 'sh' runs through sh -c, exec'ed, as a shell
script starts a program."""
import subprocess
import sys
import time

runs = int(sys.argv[1])
commands, current = [], []
for arg in sys.argv[2:] + ["--"]:
    if arg == "--":
        if current:
            commands.append(current)
        current = []
    else:
        current.append(arg)

def run(command):
    t0 = time.perf_counter_ns()
    subprocess.run(command[1:], cwd=command[0], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter_ns() - t0

for command in commands:
    run(command)  # warm the caches
# Every other round the commands run in the reverse order, so that no
# command always follows the same one.
for i in range(runs):
    order = list(range(len(commands)))
    if i % 2:
        order.reverse()
    times = {}
    for c in order:
        times[c] = run(commands[c])
    print(" ".join(str(times[c]) for c in range(len(commands))))
