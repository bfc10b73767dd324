#!/usr/bin/env python3
"""The preview page of `tessaril-cli serve` in a real browser (headless Chromium).

Makes a package with tessaril-cli (sample image, split), gives its ".GCP" file a georeferencing
with unequal, non-round pixel sizes, serves it on a free port of 127.0.0.1, and checks in the
browser: a package cut back to part of its tiles (as a run leaves it between two tiles) is
shown as far as it is stored and followed to its end without a reload by hand; the tiles of
every level load as the zoom steps through the levels; the coordinates under a moved pointer
are the ".GCP" file's mapping of the source pixel there; the scale bar measures metres; the
tile outlines name level/row/column; and the console holds no errors.

Usage: PreviewPageTest.py --cli PATH/tessaril-cli [--screenshot OUT.png]
Exit status 77 (skipped) only when no Chromium is installed.
"""
import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")

# The georeferencing written into the package's ".GCP" file: top-left corner and the ground
# size of a source pixel, north (rows run south) and east.
ORIGIN_NORTH, ORIGIN_EAST = 3456789.125, 512345.5
SIZE_NORTH, SIZE_EAST = 0.75, 0.5
WIDTH, HEIGHT = 1300, 1000


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, condition, seconds=60):
    """Polls condition until it gives a true value, at most `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    fail("gave up waiting for " + what)


def make_package(cli, work):
    env = dict(os.environ, LANG="C.UTF-8")
    image = os.path.join(work, "map.tif")
    for args in (["sample", image, str(WIDTH), str(HEIGHT)], ["split", image, work]):
        r = subprocess.run([cli, "--lang", "en"] + args, env=env, capture_output=True,
                           text=True, timeout=600)
        if r.returncode != 0:
            fail(" ".join(args) + ": " + r.stdout + r.stderr)
    folder = os.path.join(work, "map")
    gcp = os.path.join(folder, "map.GCP")
    with open(gcp, newline="") as f:
        lines = f.read().split("\r\n")
    lines[1] = "%.10f,%.10f" % (ORIGIN_NORTH, ORIGIN_EAST)
    # The level lines keep their grids; their pixel sizes follow the new ones by the factor.
    base = float(lines[2].split(",")[2])
    lines[2] = "%d,%d,%.15f,%.15f" % (HEIGHT, WIDTH, SIZE_NORTH, SIZE_EAST)
    for k in range(5, 5 + int(lines[4])):
        rows, columns, north, _ = lines[k].split(",")
        factor = float(north) / base
        lines[k] = "%s,%s,%.15f,%.15f" % (rows, columns, SIZE_NORTH * factor, SIZE_EAST * factor)
    with open(gcp, "w", newline="") as f:
        f.write("\r\n".join(lines))
    return folder


def start_server(cli, folder):
    server = subprocess.Popen([cli, "--lang", "en", "serve", folder, "--port", "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = server.stdout.readline()  # the server prints its address once it listens
    match = re.search(r"(http://127\.0\.0\.1:\d+/)", line)
    if not match:
        server.kill()
        fail("no address printed: " + line + server.stderr.read())
    return server, match.group(1)


def open_browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=1280,800", "--hide-scrollbars", "--lang=en-US"):
        options.add_argument(a)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(DRIVER), options=options)


def loaded_levels(driver):
    """Levels of which at least one tile image is on the page and fully loaded."""
    return set(driver.execute_script(
        "return Array.from(document.querySelectorAll('img.package-tile'))"
        ".filter(i => i.complete && i.naturalWidth === 256).map(i => Number(i.dataset.level));"))


def move_pointer(driver, x, y):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.action_builder import ActionBuilder

    actions = ActionChains(driver)
    builder = ActionBuilder(driver)
    builder.pointer_action.move_to_location(int(x), int(y))
    builder.perform()
    actions.perform()


def check_pointer(driver, level, factor, center):
    """Sets the view to show `level` about the source pixel `center`, moves the pointer and
    compares the page's north and east with the ".GCP" file's mapping."""
    top = len(driver.execute_script("return tessarilPreview.info.levels;")) - 1
    driver.execute_script(
        "tessarilPreview.map.setView([-arguments[0][1], arguments[0][0]], arguments[1],"
        " {animate: false});", center, top - level)
    size = driver.execute_script(
        "const s = tessarilPreview.map.getSize();"
        "const r = document.getElementById('map').getBoundingClientRect();"
        "const c = tessarilPreview.map.getCenter();"
        "return [s.x, s.y, r.left, r.top, c.lng, -c.lat];")
    # Leaflet keeps the map's corner on a whole pixel and may move the centre by half a one.
    if abs(size[4] - center[0]) > factor or abs(size[5] - center[1]) > factor:
        fail("the map did not take the centre %s: %s" % (center, size[4:]))
    center = (size[4], size[5])
    for dx, dy in ((37, -21), (-150, 95), (0, 0)):
        px = size[0] // 2 + dx
        py = size[1] // 2 + dy
        move_pointer(driver, size[2] + px, size[3] + py)
        # The map's top-left corner is the centre's level pixel less half the map's size,
        # rounded to a whole pixel; each screen pixel is one level pixel, `factor` source ones.
        left = math.floor(center[0] / factor - size[0] / 2 + 0.5)
        top_row = math.floor(center[1] / factor - size[1] / 2 + 0.5)
        column = (left + px) * factor
        row = (top_row + py) * factor
        north = ORIGIN_NORTH - SIZE_NORTH * row
        east = ORIGIN_EAST + SIZE_EAST * column
        shown = wait_for("pointer text", lambda: driver.execute_script(
            "return [document.getElementById('pointer-north').textContent,"
            " document.getElementById('pointer-east').textContent];"))
        got_north, got_east = float(shown[0]), float(shown[1])
        if abs(got_north - north) > 0.0006 or abs(got_east - east) > 0.0006:
            fail("level %d, pointer at %s: page says north %s east %s, the .GCP gives %.3f %.3f"
                 % (level, (px, py), shown[0], shown[1], north, east))


def check_scale_bar(driver, factor):
    """The scale bar's length in screen pixels times the ground size of one is its label."""
    text, width = driver.execute_script(
        "const l = document.querySelector('.leaflet-control-scale-line');"
        "return [l.textContent, l.getBoundingClientRect().width];")
    m = re.fullmatch(r"(\d+) (m|km)", text.strip())
    if not m:
        fail("scale bar reads " + repr(text))
    metres = int(m.group(1)) * (1000 if m.group(2) == "km" else 1)
    per_pixel = metres / width
    # Along a row the ground size of a screen pixel is the east size times the factor.
    if abs(per_pixel - SIZE_EAST * factor) > 0.02 * SIZE_EAST * factor:
        fail("scale bar %s over %.1f px: %.4f m per pixel, expected %.4f"
             % (text, width, per_pixel, SIZE_EAST * factor))


def cut_back(folder, stored):
    """Leaves the package as a split run does between two tiles: `stored` tiles in the index
    and the pack, no ".GCP" file yet. Returns what was taken away, to be put back."""
    base = os.path.join(folder, "map")
    files = {}
    for suffix in (".sko", ".pack", ".GCP"):
        with open(base + suffix, "rb") as f:
            files[base + suffix] = f.read()
    index = files[base + ".sko"]
    size, offset = struct.unpack_from("<QQ", index, 16 * (stored - 1))
    with open(base + ".sko", "wb") as f:
        f.write(index[:16 * stored])
    with open(base + ".pack", "wb") as f:
        f.write(files[base + ".pack"][:offset + size])
    os.remove(base + ".GCP")
    return files


def tile_numbers(driver):
    """The package tile numbers of the tile images on the page."""
    info = driver.execute_script("return tessarilPreview.info;")
    numbers = []
    for src in driver.execute_script(
            "return Array.from(document.querySelectorAll('img.package-tile')).map(i => i.src);"):
        found = re.search(r"/tiles/(\d+)/(\d+)/(\d+)\.jpg$", src)
        level, row, column = map(int, found.groups())
        lv = info["levels"][level]
        numbers.append(lv["firstTile"] + row * lv["columns"] + column)
    return numbers


def check_package_being_written(driver, url, folder):
    """A package part-way through its run: the page asks only for stored tiles and says how
    far the package is; once the run ends the page follows by itself."""
    first = driver
    stored = 27  # level 0 (24 tiles of the 1300 x 1000 image) and three tiles of level 1
    taken = cut_back(folder, stored)
    first.get(url)
    wait_for("the page's map", lambda: first.execute_script(
        "return window.tessarilPreview !== undefined;"))
    state = first.find_element("id", "package-state").text
    if "27 of 48" not in state:
        fail("a package being written reads %r" % state)
    for zoom_back in (0, 1):  # level 0 and level 1, of which three tiles are stored
        top = len(first.execute_script("return tessarilPreview.info.levels;")) - 1
        first.execute_script("tessarilPreview.map.setZoom(%d, {animate: false});"
                             % (top - zoom_back))
        wait_for("stored tiles of level %d" % zoom_back, lambda: zoom_back in loaded_levels(first)
                 and first.execute_script(
                     "return Array.from(document.querySelectorAll('img.package-tile'))"
                     ".every(i => i.complete);"))
        asked = tile_numbers(first)
        if not asked or max(asked) >= stored:
            fail("with %d tiles stored the page asks for tiles %s" % (stored, sorted(asked)))
    errors = [e for e in first.get_log("browser") if e.get("level") == "SEVERE"]
    if errors:
        fail("a package being written: the console holds errors: %s" % errors)
    # The run goes on to its end; the page looks again by itself.
    for path, data in taken.items():
        with open(path, "wb") as f:
            f.write(data)
    wait_for("the page to follow the finished package", lambda: first.execute_script(
        "const s = document.getElementById('package-state');"
        "return window.tessarilPreview !== undefined && s.textContent === 'Complete package'"
        " && tessarilPreview.info.survey !== null;"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    if not CHROMIUM:
        print("SKIP: no Chromium installed")
        return SKIP
    if not DRIVER:
        fail("Chromium is installed but chromedriver is not (package chromium-driver)")

    work = tempfile.mkdtemp(prefix="tessaril-preview-")
    server = driver = None
    try:
        folder = make_package(args.cli, work)
        server, url = start_server(args.cli, folder)
        driver = open_browser()
        check_package_being_written(driver, url, folder)
        info = driver.execute_script("return tessarilPreview.info;")
        levels = info["levels"]
        top = len(levels) - 1
        if top < 2:
            fail("the package should have several levels, has %d" % len(levels))

        # Opening shows the whole image at the finest level that fits; zooming out as far as
        # the map goes shows the coarsest level.
        wait_for("the first tiles", lambda: loaded_levels(driver))
        for _ in range(top + 1):
            button = driver.find_element("css selector", ".leaflet-control-zoom-out")
            if "leaflet-disabled" in button.get_attribute("class"):
                break
            button.click()
            time.sleep(0.3)  # the zoom animation
        if driver.execute_script("return tessarilPreview.map.getZoom();") != 0:
            fail("zooming out stops before the coarsest level")
        wait_for("tiles of the coarsest level", lambda: top in loaded_levels(driver))
        # Each zoom step shows the next finer level, down to level 0.
        for step in range(1, top + 1):
            driver.find_element("css selector", ".leaflet-control-zoom-in").click()
            wait_for("the page to name level %d" % (top - step), lambda: driver.execute_script(
                "return document.getElementById('pointer-level').textContent;")
                .startswith("%d " % (top - step)))
            wait_for("tiles of level %d" % (top - step),
                     lambda: (top - step) in loaded_levels(driver))
            check_scale_bar(driver, levels[top - step]["factor"])

        # Coordinates under the pointer, at full resolution and at the coarsest level. The
        # centre is chosen so that it falls on a whole level pixel for every factor.
        check_pointer(driver, 0, levels[0]["factor"], (624, 480))
        check_pointer(driver, top, levels[top]["factor"], (624, 480))

        # The tile outlines name every visible tile by level/row/column.
        driver.find_element("id", "outline-switch").click()
        names = wait_for("tile outlines", lambda: driver.execute_script(
            "return Array.from(document.querySelectorAll('.tile-outline'))"
            ".map(d => d.textContent);"))
        for name in names:
            if not re.fullmatch(r"%d/\d+/\d+" % top, name):
                fail("outline %r at the coarsest level" % name)

        if args.screenshot:
            driver.execute_script("tessarilPreview.map.setZoom(%d, {animate: false});" %
                                  max(0, top - 2))
            wait_for("tiles for the picture", lambda: max(0, top - 2) in loaded_levels(driver)
                     and driver.execute_script(
                         "return Array.from(document.querySelectorAll('img.package-tile'))"
                         ".every(i => i.complete);"))
            move_pointer(driver, 420, 300)
            driver.save_screenshot(args.screenshot)

        errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
        if errors:
            fail("the console holds errors: %s" % errors)
        print("PASS: %d levels shown, pointer coordinates and scale bar as the .GCP says"
              % len(levels))
        return 0
    finally:
        if driver is not None:
            driver.quit()
        if server is not None:
            server.terminate()
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
