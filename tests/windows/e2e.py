#!/usr/bin/env python3
"""Plays the Windows program under Wine as a player would, on the X server of $DISPLAY.

    e2e.py PLAQUOR_EXE PUZZLE_BMP PROBE_EXE CASE

The program runs from a copy in a temporary folder, with the picture beside it, in a Wine
prefix of its own. The board is read from the screen's pixels against the picture, solved by
the test's own search, and played by clicks or by arrow keys. The probe (a Windows program)
tells what X cannot: the window's client area and frame, the texts of boxes and labels, and what
a screen reader hears of the board.
"""

import collections
import glob
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
CELL = 80
SIDE = 3
# The frame's answers to the mouse that would let a player resize the window (WM_NCHITTEST).
RESIZING_HITS = set(range(10, 18))
WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x40000, 0x20000, 0x10000


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, seconds, message):
    deadline = time.monotonic() + seconds
    while True:
        found = what()
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failure(message)
        time.sleep(0.2)


def read_bmp(path):
    """A 24-bit BMP as rows of (r, g, b), top row first."""
    data = open(path, "rb").read()
    check(data[:2] == b"BM", path + " is no BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    check(bits == 24, path + " is not 24-bit")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        line = offset + stride * (abs(height) - 1 - y if height > 0 else y)
        rows.append([(data[line + 3 * x + 2], data[line + 3 * x + 1], data[line + 3 * x])
                     for x in range(width)])
    return rows


def read_xwd(data):
    """The pixels of an xwd dump in ZPixmap format, as rows of (r, g, b)."""
    header = struct.unpack_from(">25I", data, 0)
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask,
     blue_mask, _bits_per_rgb, _entries, colours) = header[:20]
    check(pixmap_format == 2, "xwd gave no ZPixmap")
    check(bits_per_pixel in (24, 32), "xwd gave %d bits a pixel" % bits_per_pixel)
    start = header_size + 12 * colours
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [(mask, shift(mask)) for mask in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = start + y * bytes_per_line
        row = []
        for x in range(width):
            value = int.from_bytes(data[line + x * step:line + (x + 1) * step], order)
            row.append(tuple((value & mask) >> at for mask, at in shifts))
        rows.append(row)
    return rows


def write_photo(path, width, height):
    """A PNG photo of its own: colours that change across and down it, no two places alike."""
    lines = b"".join(
        b"\0" + bytes(v for x in range(width)
                      for v in (40 + 200 * x // width, 40 + 200 * y // height,
                                240 - 150 * (x + y) // (width + height)))
        for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as photo:
        photo.write(b"\x89PNG\r\n\x1a\n" +
                    chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(lines)) + chunk(b"IEND", b""))


def middle(rows, left, top):
    """The middle of a cell, away from its edges: 40 x 40 pixels."""
    return [rows[top + y][left + 20:left + 60] for y in range(20, 60)]


def distance(a, b):
    total = 0
    for line_a, line_b in zip(a, b):
        for pa, pb in zip(line_a, line_b):
            total += abs(pa[0] - pb[0]) + abs(pa[1] - pb[1]) + abs(pa[2] - pb[2])
    return total / (40 * 40 * 3)


def solve(board):
    """The cells (reading order) to slide into the gap in turn, fewest first: a breadth-first
    search over the boards that slides reach. board[cell] is the piece shown there, None for the
    gap; piece p belongs at cell p, the gap's own piece is the one not shown."""
    gap_piece = (set(range(9)) - set(p for p in board if p is not None)).pop()
    start = tuple(gap_piece if p is None else p for p in board)
    home = tuple(range(9))
    came = {start: None}
    queue = collections.deque([(start, board.index(None))])
    while queue:
        state, gap = queue.popleft()
        if state == home:
            break
        row, column = divmod(gap, SIDE)
        for r, c in ((row - 1, column), (row + 1, column), (row, column - 1), (row, column + 1)):
            if 0 <= r < SIDE and 0 <= c < SIDE:
                cell = r * SIDE + c
                after = list(state)
                after[gap], after[cell] = after[cell], after[gap]
                after = tuple(after)
                if after not in came:
                    came[after] = (state, cell)
                    queue.append((after, cell))
    check(home in came, "no slides bring this board home: %s" % (board,))
    presses = []
    state = home
    while came[state]:
        state, cell = came[state]
        presses.append(cell)
    return presses[::-1]


def slid(board, cell):
    after = list(board)
    gap = board.index(None)
    after[gap], after[cell] = after[cell], None
    return after


# The arrow that slides the piece at a cell into the gap beside it.
def arrow(board, cell):
    gap = board.index(None)
    return {1: "Left", -1: "Right", SIDE: "Up", -SIDE: "Down"}[cell - gap]


class Game:
    def __init__(self, exe, picture, probe, puzzle=None):
        self.top = tempfile.mkdtemp(prefix="plaquor-e2e-")
        self.folder = os.path.join(self.top, "Plaquor")
        os.mkdir(self.folder)
        self.exe = os.path.join(self.folder, "plaquor.exe")
        shutil.copy(exe, self.exe)
        shutil.copy(puzzle or picture, os.path.join(self.folder, "puzzle.bmp"))
        self.probe = probe
        self.picture = read_bmp(picture)
        self.env = dict(os.environ, WINEPREFIX=os.path.join(self.top, "prefix"),
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d")
        self.log = open(os.path.join(self.top, "wine.log"), "wb")
        # The prefix is made before the program starts, so that the probe never meets it half-made.
        subprocess.run([WINE, "wineboot", "-i"], env=self.env, stdout=self.log,
                       stderr=subprocess.STDOUT, timeout=120, check=True)
        self.process = subprocess.Popen([WINE, self.exe], cwd=self.top, env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def close(self):
        subprocess.run([WINESERVER, "-k"], env=self.env)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()
        shutil.rmtree(self.top, ignore_errors=True)

    def windows(self):
        """The visible top-level windows, each with its children, as the probe tells them."""
        out = subprocess.run([WINE, self.probe], env=self.env, capture_output=True,
                             timeout=60).stdout.decode("utf-8", "replace")
        found = []
        for line in out.splitlines():
            line = line.strip()
            if not line.startswith("{"):
                continue
            item = json.loads(line)
            if "window" in item:
                item["children"] = []
                found.append(item)
            elif found:
                found[-1]["children"].append(item)
        return found

    def main_window(self):
        def find():
            for window in self.windows():
                if window["title"] == "Plaquor" and any(
                        c.get("table") == "Board" for c in window["children"]):
                    return window
            return None
        return wait_for(find, 60, "no window \"Plaquor\" with its board came up")

    # Boxes: top-level windows with a static text of their own.
    def box_saying(self, text, seconds=20):
        def find():
            for window in self.windows():
                for child in window["children"]:
                    if child["class"].lower() == "static" and child["text"] == text:
                        return window
            return None
        return wait_for(find, seconds, "no box says \"%s\"" % text)

    def x_window(self, title):
        def find():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                    "^%s$" % title], capture_output=True, text=True).stdout
            return found.split()
        return wait_for(find, 60, "X shows no window \"%s\"" % title)

    def screen(self):
        dump = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True,
                              timeout=30).stdout
        return read_xwd(dump)

    def board(self, client):
        """The piece of the picture that each cell shows, None where none does."""
        rows = self.screen()
        shown = []
        for cell in range(9):
            row, column = divmod(cell, SIDE)
            seen = middle(rows, client[0] + column * CELL, client[1] + row * CELL)
            best = min(range(9), key=lambda p: distance(
                seen, middle(self.picture, p % SIDE * CELL, p // SIDE * CELL)))
            near = distance(seen, middle(self.picture, best % SIDE * CELL, best // SIDE * CELL))
            shown.append(best if near < 4 else None)
        return shown

    def dealt(self, client):
        def find():
            board = self.board(client)
            pieces = [p for p in board if p is not None]
            return board if len(pieces) == 8 and len(set(pieces)) == 8 else None
        return wait_for(find, 30, "the board shows no deal of eight pieces and a gap")

    def shows(self, client, expected, what):
        wait_for(lambda: self.board(client) == expected, 10, what)

    def click_on(self, window, text):
        """Clicks the middle of a window's child that shows the text, a button say."""
        child = next((c for c in window["children"] if c["text"] == text and c["visible"]), None)
        check(child, "%r has no %r in it" % (window["title"], text))
        left, top, width, height = child["rect"]
        self.click(left + width // 2, top + height // 2)

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       check=True)

    def key(self, name):
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


def centre(client, cell):
    row, column = divmod(cell, SIDE)
    return client[0] + column * CELL + CELL // 2, client[1] + row * CELL + CELL // 2


def names_of(board):
    return ["Gap" if p is None else "Piece %d" % (p + 1) for p in board]


def table_of(window):
    return next(c for c in window["children"] if c.get("table") == "Board")


def case_window(game):
    window = game.main_window()
    client = window["client"]
    check(client[2:] == [427, 249], "the client area is %d x %d" % tuple(client[2:]))
    check(not window["style"] & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX),
          "the frame has a sizing border or a minimise or maximise box: style %#x"
          % window["style"])
    check(not RESIZING_HITS & set(window["hits"]),
          "the frame offers to resize the window: %s" % window["hits"])
    table = table_of(window)
    check(table["location"] == [client[0], client[1], 240, 240],
          "a reader finds the board at %s" % table["location"])
    board = game.dealt(client)
    check(table_of(game.main_window())["cells"] == names_of(board),
          "a reader hears %s of the board %s" % (table["cells"], names_of(board)))


def play(game, by_keys):
    window = game.main_window()
    client = window["client"]
    board = game.dealt(client)
    presses = solve(board)
    print("board %s, won in %d slides" % (board, len(presses)))
    if by_keys:
        x_window = game.x_window("Plaquor")[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", x_window], check=True)
    for i, cell in enumerate(presses):
        if by_keys:
            game.key(arrow(board, cell))
        else:
            game.click(*centre(client, cell))
        board = slid(board, cell)
        if i + 1 < len(presses):
            game.shows(client, board, "the piece at cell %d did not slide into the gap" % cell)
    box = game.box_saying("Woohoo!! You did it!")
    check(box["title"] == "Plaquor", "the congratulation's title is %r" % box["title"])
    game.shows(client, list(range(9)), "the won board does not show the whole picture")
    game.key("Return")
    moves = len(presses)
    wait_for(lambda: not any(w["window"] == box["window"] for w in game.windows()), 10,
             "the congratulation stayed open")
    labels = [c["text"] for c in game.main_window()["children"] if c["class"].lower() == "static"]
    expected = "# moves: %d\r\nHighscore: %d" % (moves, moves)
    check(expected in labels, "the labels say %s, not %r" % (labels, expected))
    best = open(os.path.join(game.folder, "hscore.txt"), "rb").read()
    check(best == struct.pack("<i", moves), "hscore.txt holds %r after %d moves" % (best, moves))
    check(table_of(game.main_window())["cells"] == ["Piece %d" % (p + 1) for p in range(9)],
          "a reader hears no whole picture on the won board")


def case_clicks(game):
    play(game, by_keys=False)


def case_keys(game):
    play(game, by_keys=True)


def case_fatal(game):
    box = game.box_saying("Error while loading bitmap. Quitting...", 60)
    check(box["title"] == "FATAL ERROR", "the fatal report's title is %r" % box["title"])
    game.x_window("FATAL ERROR")
    game.key("Return")
    check(game.process.wait(20) == 1, "the program did not end with status 1")


PROMPT = ("Type in the path for the picture you want to use:\r\n"
          "(Press enter to use default)\r\n\r\nPicture must be 240x240)")


def case_browse(game):
    window = game.main_window()
    client = window["client"]
    game.dealt(client)
    photo = os.path.join(game.top, "photo.png")
    write_photo(photo, 360, 300)
    game.click_on(window, "New Game")
    box = game.box_saying(PROMPT)
    check(box["title"] == "Choose a picture", "the New Game box's title is %r" % box["title"])
    game.click_on(box, "Browse\u2026")

    def chooser():
        for found in game.windows():
            if found["window"] != box["window"] and found["title"] == "Choose a picture":
                return found
        return None
    chooser = wait_for(chooser, 20, "Browse\u2026 opened no file dialog")
    name = next((c for c in chooser["children"] if c["class"].lower() == "edit"
                 and c["visible"]), None)
    check(name, "the file dialog has no field for the file's name")
    left, top, width, height = name["rect"]
    game.click(left + width // 2, top + height // 2)
    subprocess.run(["xdotool", "type", "--delay", "30", "Z:" + photo.replace("/", "\\")],
                   check=True)
    game.key("Return")
    wait_for(lambda: not any(w["window"] == chooser["window"] for w in game.windows()), 20,
             "the file dialog stayed open")
    # The player's own folders of the prefix lead into their home, so only the game's is looked in.
    made = wait_for(lambda: glob.glob(os.path.join(
        game.env["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local", "Plaquor",
        "pictures", "*.bmp")), 30, "no puzzle picture was made of the photo")
    check(len(made) == 1, "pictures made of one photo: %s" % made)

    def given():
        box = game.box_saying(PROMPT)
        field = next(c for c in box["children"] if c["class"].lower() == "edit")
        return box if field["text"].replace("/", "\\").split("\\")[-1] == \
            os.path.basename(made[0]) else None
    box = wait_for(given, 10, "the New Game box's field does not name the picture made")
    picture = read_bmp(made[0])
    check(len(picture) == 240 and len(picture[0]) == 240,
          "the picture made of the photo is %d x %d" % (len(picture[0]), len(picture)))
    game.click_on(box, "OK")
    game.picture = picture
    board = game.dealt(client)
    check(table_of(game.main_window())["cells"] == names_of(board),
          "a reader hears %s of the new board %s" % (table_of(game.main_window())["cells"],
                                                      names_of(board)))


CASES = {"window": case_window, "clicks": case_clicks, "keys": case_keys, "fatal": case_fatal,
         "browse": case_browse}


def main():
    exe, picture, probe, case = sys.argv[1:5]
    puzzle = None
    if case == "fatal":
        puzzle = os.path.join(tempfile.mkdtemp(prefix="plaquor-bad-"), "puzzle.bmp")
        with open(puzzle, "wb") as bad:
            bad.write(b"BM this is no picture at all" * 8)
    game = Game(exe, picture, probe, puzzle)
    try:
        CASES[case](game)
    except Failure as failure:
        print("FAILED: %s" % failure)
        game.log.flush()
        print(open(os.path.join(game.top, "wine.log"), errors="replace").read()[-3000:])
        return 1
    finally:
        game.close()
        if puzzle:
            shutil.rmtree(os.path.dirname(puzzle), ignore_errors=True)
    print("passed: %s" % case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
