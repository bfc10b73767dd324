#!/usr/bin/env python3
"""Fails when an include points up the layers or a window-free core includes Qt.

Layers, lowest first: the window-free cores platform < raster < georef < mapview < output <
split/package (the package's format) < split/tiles (the making of tiles) < split (the job) <
serve; above every core, each folder's ui/ (platform/qt and res/ with platform's),
which may include the ui/ of folders at or below its own; app/ and cli/ on top (cli/ is
window-free: it may include no ui/).
"""
import os
import re
import sys

CORES = ["platform", "raster", "georef", "mapview", "output", "split/package", "split/tiles",
         "split", "serve"]
TOP_FOLDERS = ["platform", "raster", "georef", "mapview", "output", "split", "serve"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def layer_of(path):
    """(kind, rank) of a project file: kind is 'core', 'ui' or 'top'."""
    parts = path.split("/")
    top = parts[0]
    if top in ("app",):
        return ("top", 100)
    if top == "cli":
        return ("cli", 100)
    if top == "res":
        return ("ui", 0)
    if top in CORES:
        rank = CORES.index(top)
        if len(parts) > 2 and parts[1] in ("ui", "qt"):
            return ("ui", rank)
        # A core's subfolder that is a layer of its own (split/package, split/tiles).
        if len(parts) > 2 and "/".join(parts[:2]) in CORES:
            return ("core", CORES.index("/".join(parts[:2])))
        return ("core", rank)
    return None


def main(root):
    faults = []
    for folder in TOP_FOLDERS + ["app", "cli", "res"]:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                me = layer_of(rel)
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for bracket, target in INCLUDE.findall(text):
                    if me[0] in ("core", "cli") and re.match(r"Q[A-Za-z]|qt[A-Za-z]*/", target):
                        faults.append(f"{rel}: a window-free file includes Qt ({target})")
                        continue
                    if bracket != '"':
                        continue
                    other = layer_of(target)
                    if other is None or target == rel:
                        continue
                    kind, rank = me
                    okind, orank = other
                    if kind == "top":
                        continue
                    if kind == "cli":
                        ok = okind in ("core", "cli")
                    elif kind == "core":
                        ok = okind == "core" and orank <= rank
                    else:  # ui
                        ok = okind == "core" or orank <= rank
                    if not ok:
                        faults.append(f"{rel}: includes {target}, which lies above it")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) against the layers" if faults else "layers: every include points down")
    return 1 if faults else 0


def self_test():
    """The check itself: a tree with each kind of fault fails, one with none passes."""
    import shutil
    import tempfile

    def check(files):
        root = tempfile.mkdtemp(prefix="layers-")
        try:
            for rel, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            return main(root)
        finally:
            shutil.rmtree(root)

    sound = {
        "platform/A.h": "#include <string>\n",
        "raster/B.cpp": '#include "platform/A.h"\n',
        "output/ui/C.cpp": '#include "georef/ui/D.h"\n#include "split/E.h"\n#include <QWidget>\n',
        "georef/ui/D.h": '#include "platform/qt/F.h"\n',
        "cli/G.cpp": '#include "serve/H.h"\n',
        "app/I.cpp": '#include "split/ui/J.h"\n',
        "split/S.cpp": '#include "split/tiles/T.h"\n',
        "split/tiles/T.h": '#include "split/package/U.h"\n',
    }
    faulty = [
        {"raster/B.cpp": '#include "output/K.h"\n'},
        {"georef/L.cpp": "#include <QString>\n"},
        {"georef/ui/M.cpp": '#include "output/ui/N.h"\n'},
        {"cli/O.cpp": '#include "split/ui/P.h"\n'},
        {"mapview/Q.cpp": '#include "mapview/ui/R.h"\n'},
        {"split/package/V.cpp": '#include "split/tiles/W.h"\n'},
        {"split/tiles/X.cpp": '#include "split/Y.h"\n'},
    ]
    ok = check(sound) == 0
    for fault in faulty:
        ok = check(fault) == 1 and ok
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")))
