#!/usr/bin/python3
"""Reads Kestrove's accessibility tree over AT-SPI, as a screen reader does, and checks it against a table.

Usage: atspi_tree.py TABLE [DUMP_FILE]
Waits (up to 30 s) until a window of the application holds every control of the table, then checks each
one's role, name, description, states and value range, that no control of the table's "absent" list is in
the tree, and that everything in it is visible. Exits 0 when all holds, 1 otherwise (with the tree).
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

S = Atspi.StateType

# Per table: the window's controls as (role, name, checks) and names that must not be in the tree.
# checks: "desc=TEXT", "desc^=PREFIX", "checked", "unchecked", "selected", "unselected", "enabled",
# "disabled", "range=MIN..MAX".
TABLES = {
    "settings-scenes": (
        [
            ("heading", "Scenes", []),
            ("push button", "Scenes", ["selected"]),
            ("push button", "Desktop", ["unselected"]),
            ("push button", "Follow the day", ["desc^=Now: ", "selected"]),
            ("slider", "Snowfall", ["range=0..1", "desc=48%"]),
            ("check box", "Let things happen", ["checked", "desc^=Your pet, snowballs"]),
            ("combo box", "Snow takes over when you’re away", []),
            ("push button", "Preview the snow cover", ["enabled"]),
            ("label", "Click gifts to unwrap them. Click the gondola, Christmas tree, or Yeti to say hello.", []),
        ],
        ["Reset all settings", "Match scene", "Companion pet"],
    ),
    "settings-general": (
        [
            ("heading", "General", []),
            ("slider", "Character size", ["range=0.7..1.5", "desc=90%"]),
            ("check box", "Sync lights to music", ["enabled", "desc=Audio stays on this computer and isn’t recorded."]),
            ("check box", "DELL U2720Q", ["checked", "desc=1400 × 1800 pixels"]),
            ("label", "1400 × 1800 pixels", []),
            ("radio button", "Eco", ["unchecked"]),
            ("radio button", "30 fps", ["checked"]),
            ("radio button", "60 fps", ["unchecked"]),
            ("label", "Falling snow and visitors stay behind windows while snow still settles on window tops.", []),
        ],
        ["Clear snow", "Pause", "Follow the day"],
    ),
    "popover": (
        [
            ("heading", "Kestrove", []),
            ("push button", "Mute sound", []),
            ("push button", "Pause Kestrove", []),
            ("slider", "Snowfall", ["range=0..1", "desc=48%"]),
            ("push button", "Call Yeti", ["enabled"]),
            ("push button", "Build Snowman", ["enabled"]),
            ("check box", "Keep behind windows", ["unchecked"]),
            ("push button", "Settings", []),
            ("push button", "Quit Kestrove", []),
        ],
        ["Snowed in — click to clear"],
    ),
    "popover-paused": (
        [
            ("label", "Paused", ["enabled"]),  # a text is never dimmed
            ("push button", "Resume Kestrove", []),
            ("push button", "Call Yeti", ["disabled"]),
            ("push button", "Call Santa", ["disabled"]),
        ],
        ["Pause Kestrove"],
    ),
}


def node(acc, depth):
    states = acc.get_state_set()
    value = "Value" in acc.get_interfaces()
    return {
        "role": acc.get_role_name(),
        "name": acc.get_name() or "",
        "desc": acc.get_description() or "",
        "checked": states.contains(S.CHECKED),
        "selected": states.contains(S.SELECTED),
        "enabled": states.contains(S.ENABLED) and states.contains(S.SENSITIVE),
        "visible": states.contains(S.VISIBLE),
        "range": (Atspi.Value.get_minimum_value(acc), Atspi.Value.get_maximum_value(acc)) if value else None,
        "depth": depth,
    }


def walk(acc, depth, out):
    if acc is None or depth > 60:
        return
    out.append(node(acc, depth))
    for i in range(acc.get_child_count()):
        walk(acc.get_child_at_index(i), depth + 1, out)


def windows():
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or (app.get_name() or "").lower() != "kestrove":
            continue
        # Read everything afresh from the program: windows made after it registered are not in a cache.
        app.set_cache_mask(Atspi.Cache.NONE)
        for j in range(app.get_child_count()):
            tree = []
            walk(app.get_child_at_index(j), 0, tree)
            yield tree


def find(tree, role, name):
    return next((n for n in tree if n["role"] == role and n["name"] == name), None)


def problems(tree, table):
    wanted, absent = table
    out = []
    for role, name, checks in wanted:
        n = find(tree, role, name)
        if n is None:
            out.append(f"no {role} '{name}'")
            continue
        for c in checks:
            if c.startswith("desc^="):
                ok = n["desc"].startswith(c[6:])
            elif c.startswith("desc="):
                ok = n["desc"] == c[5:]
            elif c.startswith("range="):
                lo, hi = (float(v) for v in c[6:].split(".."))
                ok = n["range"] is not None and abs(n["range"][0] - lo) < 1e-6 and abs(n["range"][1] - hi) < 1e-6
            else:
                ok = {
                    "checked": n["checked"], "unchecked": not n["checked"],
                    "selected": n["selected"], "unselected": not n["selected"],
                    "enabled": n["enabled"], "disabled": not n["enabled"],
                }[c]
            if not ok:
                out.append(f"{role} '{name}': not {c} (desc '{n['desc']}', range {n['range']})")
    for name in absent:
        if any(n["name"] == name for n in tree):
            out.append(f"'{name}' is in the tree though hidden")
    out += [f"{n['role']} '{n['name']}' is in the tree but not visible" for n in tree if not n["visible"]]
    return out


def show(tree):
    return "\n".join(
        "  " * n["depth"] + f"{n['role']} '{n['name']}'" + (f" ({n['desc']})" if n["desc"] else "")
        + "".join(f" {k}" for k in ("checked", "selected") if n[k]) + ("" if n["enabled"] else " disabled")
        + (f" {n['range'][0]:g}..{n['range'][1]:g}" if n["range"] else "")
        for n in tree
    )


def main():
    table = TABLES[sys.argv[1]]
    deadline = time.monotonic() + 30
    best = None
    while True:
        trees = list(windows())
        # The window that holds the table's first control.
        for tree in trees:
            if find(tree, *table[0][0][:2]) is not None:
                best = tree
                found = problems(tree, table)
                if not found:
                    print(f"{sys.argv[1]}: {len(table[0])} controls read as they should")
                    if len(sys.argv) > 2:
                        with open(sys.argv[2], "w", encoding="utf-8") as f:
                            f.write(show(tree) + "\n")
                    return 0
        if time.monotonic() > deadline:
            break
        time.sleep(0.3)
    print(f"{sys.argv[1]}: after 30 s, waiting for the tree to read as the table says:")
    if best is None:
        print(f"  no window of Kestrove holds {table[0][0][0]} '{table[0][0][1]}' ({len(trees)} windows)")
        for tree in trees:
            print(show(tree))
        return 1
    for p in problems(best, table):
        print("  " + p)
    print(show(best))
    return 1


if __name__ == "__main__":
    sys.exit(main())
