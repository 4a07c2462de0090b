#!/usr/bin/python3
"""Prints the accessibility (AT-SPI) tree of the applications on the session's bus.

One node a line: the depth as indentation, the role name, a tab, the name, a tab and "showing" when
the node is on screen (a hidden item stays in Qt's tree, marked not showing). `--app NAME` keeps only
the applications of that name (case-insensitive). The walk stops after `--limit` nodes, so a
cycle or an application that keeps adding children cannot hold it. Exits 2 when pyatspi is
missing, 3 when the registry cannot be reached.
"""
import argparse
import sys

try:
    import pyatspi
except ImportError as error:  # the python3-pyatspi package
    print(f"pyatspi is not installed: {error}", file=sys.stderr)
    sys.exit(2)


def walk(node, depth, budget, out):
    if budget[0] <= 0 or depth > 60:
        return
    budget[0] -= 1
    try:
        role = node.getRoleName()
        name = node.name or ""
        count = node.childCount
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception as error:  # an object that went away while it was read
        out.append("  " * depth + f"<gone: {error}>")
        return
    line = "  " * depth + role + "\t" + name.replace("\n", " ").replace("\t", " ")
    out.append(line + ("\tshowing" if showing else "\t"))
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1, budget, out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", default="")
    parser.add_argument("--limit", type=int, default=20000)
    args = parser.parse_args()
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    except Exception as error:
        print(f"the accessibility registry cannot be reached: {error}", file=sys.stderr)
        return 3
    out = []
    budget = [args.limit]
    for app in apps:
        if app is None:
            continue
        if args.app and (app.name or "").lower() != args.app.lower():
            continue
        walk(app, 0, budget, out)
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
