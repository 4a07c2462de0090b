#!/usr/bin/python3
"""Runs the "Press" action of the first showing node with the given role and name (AT-SPI), as a
screen reader's user does. Exits 0 when pressed, 1 when no such node or action was found, 2 when
pyatspi is missing, 3 when the registry cannot be reached. The walk is bounded like read_tree.py's.
"""
import argparse
import sys

try:
    import pyatspi
except ImportError as error:  # the python3-pyatspi package
    print(f"pyatspi is not installed: {error}", file=sys.stderr)
    sys.exit(2)


def find(node, role, name, depth, budget):
    if node is None or budget[0] <= 0 or depth > 60:
        return None
    budget[0] -= 1
    try:
        if (node.getRoleName() == role and (node.name or "") == name
                and node.getState().contains(pyatspi.STATE_SHOWING)):
            return node
        count = node.childCount
    except Exception:  # an object that went away while it was read
        return None
    for index in range(count):
        try:
            found = find(node.getChildAtIndex(index), role, name, depth + 1, budget)
        except Exception:
            continue
        if found is not None:
            return found
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--role", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--limit", type=int, default=20000)
    args = parser.parse_args()
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    except Exception as error:
        print(f"the accessibility registry cannot be reached: {error}", file=sys.stderr)
        return 3
    budget = [args.limit]
    for app in apps:
        node = find(app, args.role, args.name, 0, budget)
        if node is None:
            continue
        action = node.queryAction()
        for index in range(action.nActions):
            if action.getName(index) == "Press":
                action.doAction(index)
                return 0
        print(f"{args.role} {args.name!r} has no Press action", file=sys.stderr)
        return 1
    print(f"no showing {args.role} named {args.name!r}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
