"""The Windows dialogs driven the way a person would: under Wine on an X server of
the test's own (Xvfb), the program runs on a desktop of its own and the test
driver (tests/wine/driver.cpp) finds its windows, clicks, types and reads them.
The outcome is read from the log, whose last line carries the full exit code,
and from the driver, which reports it too.

With BRANTLOW_SCREENSHOTS set to a folder, the desktops are drawn as windows
with title bars and the sample setup's main dialog, the download window and the
language selector are photographed into it (scripts/screenshots.sh), the sample
packed with the payload in BRANTLOW_SAMPLE_PAYLOAD when that names a folder."""
import os
import re
import shutil
import struct
import subprocess
import time
import unittest

import brantlow_e2e
from brantlow_e2e import BUILD, EXE, IS_WINE, WINE_RUN, helper, host_native
from test_install_run import component, configuration, document

DRIVER = os.path.join(BUILD, "tests", "ui_driver.exe")
SHOTS = os.environ.get("BRANTLOW_SCREENSHOTS", "")
SAMPLE_PAYLOAD = os.environ.get("BRANTLOW_SAMPLE_PAYLOAD", "")
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DIALOG = "#32770"
VK_ESCAPE, VK_RETURN, VK_TAB = 0x1B, 0x0D, 0x09
DISPLAY = None


def setUpModule():
    global DISPLAY
    if not IS_WINE or not shutil.which("Xvfb") or not os.path.exists(DRIVER):
        return
    server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    DISPLAY = ":" + server.stdout.readline().decode().strip()
    server.stdout.close()
    unittest.addModuleCleanup(lambda: (server.terminate(), server.wait()))


def write_bitmap(path, width, height, colour):
    """A 24-bit bitmap file of one colour (b, g, r)."""
    stride = (width * 3 + 3) // 4 * 4
    row = bytes(colour) * width + bytes(stride - width * 3)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def selector_document(**root):
    languages = [("Deutsch", "1031"), ("English", "1033"), ("Fran\u00e7ais", "1036")]
    body = "".join('<configuration type="install" language="%s" language_id="%s" dialog_caption="Setup %s"/>'
                   % (name, lcid, lcid) for name, lcid in languages)
    attributes = {"show_language_selector": "true", "language_selector_title": "Pick one"}
    attributes.update(root)
    return document(**attributes).replace("</configurations>", body + "</configurations>")


@unittest.skipUnless(IS_WINE, "the Windows dialogs")
class Win32UiTest(brantlow_e2e.TestCase):
    serial = 0

    def setUp(self):
        super().setUp()
        if DISPLAY is None:
            self.skipTest("needs Xvfb and the test driver")
        Win32UiTest.serial += 1
        self.desktop = "brl-ui-%d-%d" % (os.getpid(), Win32UiTest.serial)
        self.env = dict(self.sandbox.env(), DISPLAY=DISPLAY, BRANTLOW_UI="win32")
        if SHOTS:
            # Wine draws a desktop of this name as a window with title bars.
            subprocess.run([WINE_RUN, "reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", self.desktop,
                            "/d", "1024x768", "/f"], env=self.env, capture_output=True, timeout=60)
        self.started = []
        self.addCleanup(self.stop_all)

    def stop_all(self):
        """Ends what the test left running: its own processes, and the Wine
        processes whose command lines name its sandbox or its desktop."""
        marks = [self.sandbox.native().encode(), self.desktop.encode()]
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or int(pid) == os.getpid():
                continue
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmdline = f.read()
            except OSError:
                continue
            if any(mark in cmdline for mark in marks):
                try:
                    os.kill(int(pid), 9)
                except OSError:
                    pass
        for process in self.started:
            if process.poll() is None:
                process.kill()
            process.wait()
            if getattr(process, "output", None):
                process.output.close()
            if process.stdout:
                process.stdout.close()

    # --- the driver

    # Output goes to files, not pipes: a Wine process that the driver's start
    # brings up (the desktop's explorer) inherits it and would hold a pipe open.

    def output_file(self):
        self.outputs = getattr(self, "outputs", 0) + 1
        return open(self.sandbox.path("driver-%d.out" % self.outputs), "w+b")

    def drive(self, *args, check=True):
        with self.output_file() as out:
            code = subprocess.run([WINE_RUN, DRIVER, self.desktop] + [str(a) for a in args], env=self.env,
                                  cwd=self.sandbox.dir, stdout=out, stderr=subprocess.DEVNULL,
                                  timeout=60).returncode
            out.seek(0)
            text = out.read().decode("utf-8", errors="replace")
        if check and code != 0:
            self.fail("driver %r failed (%d); log: %r" % (args, code, self.sandbox.log_lines()))
        return text

    def start(self, *args, env=None, program=EXE):
        """brantlow (or a packed copy) with the sandbox log and the arguments, on the test's desktop."""
        command = [WINE_RUN, DRIVER, self.desktop, "run", host_native(program),
                   "/LogFile", self.sandbox.native(os.path.basename(self.sandbox.log_path))] + list(args)
        out = self.output_file()
        process = subprocess.Popen(command, env=dict(self.env, **(env or {})), cwd=self.sandbox.dir,
                                   stdout=out, stderr=subprocess.DEVNULL)
        process.output = out
        self.started.append(process)
        return process

    def finish(self, process, ends_logged=True):
        """The full exit code, checked against the log's last line (a run that
        fails, or ends the process at once, logs no end)."""
        process.wait(timeout=120)
        process.output.seek(0)
        out = process.output.read()
        found = re.search(r"exit code (-?\d+)", out.decode())
        self.assertIsNotNone(found, out)
        code = int(found.group(1))
        log = self.sandbox.log_lines()
        if code != -1 and ends_logged:
            self.assertEqual(log[-1], "Brantlow finished, return code=%d" % code)
        return code, log

    def wait(self, caption, window_class=DIALOG, timeout=20000):
        self.drive("wait", window_class, caption, timeout)

    def dump(self, caption, window_class=DIALOG):
        """{id: (class, visible, enabled, text)} of the window's controls, and its caption."""
        lines = self.drive("dump", window_class, caption).splitlines()
        controls = {}
        for line in lines[1:]:
            fields = line.split("\t")
            controls[int(fields[0])] = (fields[1], fields[2] == "visible", fields[3] == "enabled", fields[4])
        return lines[0], controls

    def entries(self, caption, list_id):
        """[(selected, item data, text)] of a list box."""
        rows = []
        for line in self.drive("list", DIALOG, caption, list_id).splitlines():
            selected, data, text = line.split("\t", 2)
            rows.append((selected == "*", int(data), text))
        return rows

    def entry_y(self, caption, list_id, index):
        return int(self.drive("entry", DIALOG, caption, list_id, index))

    def box_text(self, caption):
        """The texts of a message box, joined."""
        return " ".join(c[3] for c in self.dump(caption)[1].values())

    def screenshot(self, name, caption):
        """The window with that caption, cut from the screen, as SHOTS/name.png."""
        if not SHOTS:
            return
        time.sleep(1)  # the last paints
        left, top, right, bottom = [int(v) for v in self.drive("frame", DIALOG, caption).split()]
        os.makedirs(SHOTS, exist_ok=True)
        shot = self.sandbox.path("screen.png")
        subprocess.run(["import", "-display", DISPLAY, "-window", "root", shot], check=True, timeout=60)
        subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                        "+repage", os.path.join(SHOTS, name + ".png")], check=True, timeout=60)

    def pixels(self, caption, control, left, top, width, height):
        """The colours (rrggbb) of a rectangle of a control's client area, from the screen."""
        screen = [int(v) for v in self.drive("rect", DIALOG, caption, control).split()]
        shot = self.sandbox.path("screen.png")
        subprocess.run(["import", "-display", DISPLAY, "-window", "root", shot], check=True, timeout=60)
        crop = "%dx%d+%d+%d" % (width, height, screen[0] + left, screen[1] + top)
        text = subprocess.run(["convert", shot, "-crop", crop, "txt:-"], capture_output=True, check=True,
                              timeout=60).stdout.decode()
        return set(re.findall(r"#([0-9A-F]{6})", text))

    # --- the language selector and the running-application check

    def test_language_selector_follows_the_highlighted_position_and_confirms(self):
        self.sandbox.write("c.xml", selector_document())
        run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
        self.wait("Pick one")
        caption, controls = self.dump("Pick one")
        # English user (0x0409): the texts of index 1 and the entry at position 1.
        self.assertEqual(controls[1023][3], "Please choose the installation language:")
        self.assertEqual((controls[1][3], controls[2][3]), ("OK", "Cancel"))
        self.assertFalse(controls[1004][1])  # the picture stays hidden
        self.assertEqual(self.entries("Pick one", 1020),
                         [(False, 0, "Deutsch"), (True, 0, "English"), (False, 0, "Fran\u00e7ais")])
        self.screenshot("language-selector", "Pick one")

        # The texts follow the position of the highlighted entry, not its language.
        self.drive("clickat", DIALOG, "Pick one", 1020, 20, self.entry_y("Pick one", 1020, 2))
        time.sleep(0.5)
        controls = self.dump("Pick one")[1]
        self.assertEqual(controls[1023][3], "Veuillez choisir la langue de l'installation :")
        self.assertEqual(controls[2][3], "Annuler")
        self.drive("clickat", DIALOG, "Pick one", 1020, 20, self.entry_y("Pick one", 1020, 0), "double")

        code, log = self.finish(run)
        self.assertEqual(code, 0)
        self.assertIn("User-chosen language id: 1031", log)

    def test_keyboard_ends_the_language_selector(self):
        cases = [("escape cancels", [VK_ESCAPE], -1, None),
                 ("enter confirms the preselected entry", [VK_RETURN], 0, "User-chosen language id: 1033"),
                 ("tab moves on to Cancel", [VK_TAB, VK_TAB, VK_RETURN], -1, None)]
        for name, keys, expected, logged in cases:
            with self.subTest(name):
                self.sandbox.clear_log()
                self.sandbox.write("c.xml", selector_document())
                run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
                self.wait("Pick one")
                for key in keys:
                    self.drive("key", DIALOG, "Pick one", key)
                    time.sleep(0.3)  # the focus has moved before the next key
                code, log = self.finish(run)
                self.assertEqual(code, expected, log)
                if logged:
                    self.assertIn(logged, log)

    def test_a_running_application_is_named_and_ends_the_process(self):
        out = self.output_file()
        window = subprocess.Popen([WINE_RUN, DRIVER, self.desktop, "window", "PWWMdiFrame", "60"], env=self.env,
                                  stdout=out, stderr=subprocess.DEVNULL)
        window.output = out
        self.started.append(window)
        self.wait("PWWMdiFrame", window_class="PWWMdiFrame")
        self.sandbox.write("c.xml", selector_document())
        run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
        self.wait("Brantlow")
        self.assertIn("Please quit Pagewright", self.box_text("Brantlow"))
        self.drive("click", DIALOG, "Brantlow", 1)
        code, log = self.finish(run, ends_logged=False)
        self.assertEqual(code, 0)
        self.assertNotIn("Opening language selector dialog 'Pick one'", log)

    # --- the message box

    def test_basic_mode_box_closes_itself_or_takes_the_users_answer(self):
        # A document of another version asks whether to go on (Yes/No, default Yes).
        self.sandbox.write("c.xml", document(configuration([])).replace("1.7.29433.0", "1.0.0.0"))
        timed = self.start("/ConfigFile", self.sandbox.native("c.xml"), "/qb", "/DisplayConfig",
                           env={"BRANTLOW_MESSAGEBOX_TIMEOUT_MS": "5000"})
        self.assertIn("does not match bootstrapper version", self.box_text("Brantlow"))
        # Nobody answers: the question closes by itself, the default (Yes) goes
        # on, and the listing's box closes by itself too.
        code, log = self.finish(timed)
        self.assertEqual(code, 0, log)

        self.sandbox.clear_log()
        answered = self.start("/ConfigFile", self.sandbox.native("c.xml"), "/qb")
        self.wait("Brantlow")
        started = time.monotonic()
        self.drive("click", DIALOG, "Brantlow", 7)  # No
        code, log = self.finish(answered)
        self.assertEqual(code, -1, log)
        self.assertLess(time.monotonic() - started, 30)  # not held up until the time-out

    def test_a_box_taller_than_the_screen_scrolls_and_keeps_its_button_on_it(self):
        # The listing of 400 components is some 800 lines; a short one stays the system's box.
        icons = {}
        for count, ours in [(400, True), (1, False)]:
            with self.subTest(components=count):
                self.sandbox.clear_log()
                components = [component("c%03d" % i) for i in range(count)]
                self.sandbox.write("c.xml", document(configuration(components)))
                run = self.start("/ConfigFile", self.sandbox.native("c.xml"), "/DisplayConfig")
                self.wait("Brantlow")
                left, top, right, bottom = [int(v) for v in self.drive("frame", DIALOG, "Brantlow").split()]
                self.assertLessEqual(bottom - top, 768)
                ok = [int(v) for v in self.drive("rect", DIALOG, "Brantlow", 1).split()]
                self.assertTrue(0 <= ok[1] and ok[3] <= 768, ok)
                controls = self.dump("Brantlow")[1]
                self.assertEqual(controls.get(100, ("",))[0] == "Edit", ours)
                if ours:
                    self.assertIn("c000", controls[100][3])  # the text, in the scrolling pane
                # The icon: the static without a text; where it sits, and what it shows.
                icon = [i for i, (kind, _, _, text) in controls.items() if kind == "Static" and not text]
                self.assertEqual(len(icon), 1, controls)
                text = 100 if ours else [i for i, c in controls.items() if c[0] == "Static" and c[3]][0]
                client, at, beside = [[int(v) for v in self.drive("rect", DIALOG, "Brantlow", i).split()]
                                      for i in (0, icon[0], text)]
                time.sleep(0.5)  # the first paint
                icons[ours] = (at[0] - client[0], at[1] - client[1], at[2] - at[0], at[3] - at[1],
                               beside[0] - at[2] - (2 if ours else 0),  # the pane's border
                               self.pixels("Brantlow", icon[0], 0, 0, at[2] - at[0], at[3] - at[1]))
                self.drive("click", DIALOG, "Brantlow", 1)
                code, log = self.finish(run)
                self.assertEqual(code, 0, log)
        # The information icon, laid out as the system lays it out: left, the text to its right.
        self.assertEqual(icons[True], icons[False])
        self.assertGreater(len(icons[True][5]), 2)

    # --- the progress windows

    def test_extraction_window_waits_for_the_worker_and_closes_itself(self):
        data = bytes(range(256)) * 4000
        self.sandbox.write("payload/data.bin", data)
        self.sandbox.write("c.xml", document(configuration([])))
        program = self.sandbox.path("setup.exe")
        done = brantlow_e2e.pack(self.sandbox, "--config", self.sandbox.native("c.xml"), "-o",
                                 self.sandbox.native("setup.exe"), "--payload", self.sandbox.native("payload"))
        self.assertEqual(done.returncode, 0, done)
        # Basic mode shows the window; it ends at the first tick after the worker.
        code, log = self.finish(self.start("/ExtractCab", "/qb", program=program))
        self.assertEqual(code, 0, log)
        with open(self.sandbox.path("SupportFiles", "data.bin"), "rb") as f:
            self.assertEqual(f.read(), data)

    # --- the main dialog

    def test_main_dialog_installs_what_is_ticked(self):
        self.sandbox.write("mark_a", "")
        write_bitmap(self.sandbox.path("banner.bmp"), 100, 200, (165, 110, 59))
        self.sandbox.write("c.xml", document(configuration(
            [component("a"), component("b"), component("r", required="true")],
            dialog_caption="Setup", installation_completed="All done",
            dialog_bitmap=self.sandbox.native("banner.bmp"),
            dialog_otherinfo_caption="More information", dialog_otherinfo_link=helper("args", "mark_link"))))
        run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
        self.wait("Setup")
        caption, controls = self.dump("Setup")
        self.assertEqual([controls[i][3] for i in (1000, 1007, 2, 1003, 1019)],
                         ["Install", "Skip", "Cancel", "Pick", "More information"])
        self.assertRegex(controls[1005][3], r"^Windows .* \(\w+\)$")
        # data: bit 0 ticked, bit 1 enabled. Installed: disabled, clear;
        # required and missing: disabled, ticked.
        self.assertEqual([(d, t) for _, d, t in self.entries("Setup", 1001)],
                         [(0, "a (installed)"), (3, "b (missing)"), (1, "r (missing)")])

        # The picture from the file, centred in its static.
        self.assertIn("3B6EA5", self.pixels("Setup", 1004, 40, 60, 20, 20))
        # The box column: none drawn for the installed entry, one for the others.
        height = self.entry_y("Setup", 1001, 1) * 2 - self.entry_y("Setup", 1001, 0) * 2
        self.assertEqual(self.pixels("Setup", 1001, 0, 0, 17, height // 2), {"FFFFFF"})
        self.assertGreater(len(self.pixels("Setup", 1001, 0, height // 2, 17, height // 2)), 1)

        # Clicks on the text and on locked boxes change nothing; b's box clears it.
        y = [self.entry_y("Setup", 1001, i) for i in range(3)]
        for x, entry in [(100, 1), (8, 0), (8, 2), (8, 1)]:
            self.drive("clickat", DIALOG, "Setup", 1001, x, y[entry])
        time.sleep(0.5)
        self.assertEqual([d for _, d, _ in self.entries("Setup", 1001)], [0, 2, 1])
        # The focus on the installed entry (a focus-only redraw) draws no box either.
        self.drive("clickat", DIALOG, "Setup", 1001, 100, y[0])
        time.sleep(0.5)
        self.assertEqual(self.pixels("Setup", 1001, 0, 0, 17, height // 2), {"FFFFFF"})

        self.drive("click", DIALOG, "Setup", 1000)
        self.wait("Setup")  # the completion message, over the disabled main dialog
        self.assertIn("All done", self.box_text("Setup"))
        self.drive("click", DIALOG, "Setup", 1)
        code, log = self.finish(run)
        self.assertEqual(code, 0, log)
        self.assertIn("--- Component 'b': SKIPPED", log)
        self.assertIn("--- Component 'r': EXECUTING", log)
        self.assertTrue(os.path.exists(self.sandbox.path("mark_r")))
        self.assertFalse(os.path.exists(self.sandbox.path("mark_b")))

    def test_sample_setup_shows_the_samples_texts(self):
        shutil.copy(os.path.join(ROOT, "samples", "configuration.xml"), self.sandbox.path("sample.xml"))
        # The dialog runs no package: without the built ones, stand-ins of their names do.
        for name in ["sample-runtime.msi", "sample-app.msi"]:
            if SAMPLE_PAYLOAD:
                os.makedirs(self.sandbox.path("payload"), exist_ok=True)
                shutil.copy(os.path.join(SAMPLE_PAYLOAD, name), self.sandbox.path("payload", name))
            else:
                self.sandbox.write("payload/" + name, "")
        done = brantlow_e2e.pack(self.sandbox, "--config", self.sandbox.native("sample.xml"), "-o",
                                 self.sandbox.native("setup.exe"), "--payload", self.sandbox.native("payload"))
        self.assertEqual(done.returncode, 0, done)
        run = self.start(program=self.sandbox.path("setup.exe"))
        self.wait("Sample Setup")
        controls = self.dump("Sample Setup")[1]
        self.assertEqual([controls[i][3] for i in (1000, 2, 1003, 1019)],
                         ["&Install", "Cancel", "Sample Setup installs these components:", "Release notes"])
        self.assertFalse(controls[1007][1])  # no configuration follows: no Skip
        self.assertEqual([t for _, _, t in self.entries("Sample Setup", 1001)],
                         ["Sample Runtime 1.0 (not installed)", "Sample Application 2.1 (not installed)"])
        self.screenshot("sample-main", "Sample Setup")
        self.drive("key", DIALOG, "Sample Setup", VK_ESCAPE)
        self.finish(run)

    def test_positions_are_pixels_and_zero_keeps_the_windows_own(self):
        def layout(**positions):
            self.sandbox.clear_log()
            self.sandbox.write("c.xml", document(configuration([component("b")], dialog_caption="Setup",
                                                               **positions)))
            run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
            self.wait("Setup")
            frame = [int(v) for v in self.drive("frame", DIALOG, "Setup").split()]
            client = [int(v) for v in self.drive("rect", DIALOG, "Setup", 0).split()]
            install = [int(v) for v in self.drive("rect", DIALOG, "Setup", 1000).split()]
            self.skip_shown = self.dump("Setup")[1][1007][1]
            self.drive("key", DIALOG, "Setup", VK_ESCAPE)
            self.finish(run)
            # The button in the dialog's client coordinates.
            return frame, [install[0] - client[0], install[1] - client[1], install[2] - client[0],
                           install[3] - client[1]]

        frame, install = layout()
        moved_frame, moved_install = layout(dialog_position="0,0,640,480",
                                            dialog_install_button_position="10,0,0,30",
                                            dialog_skip_button_position="5,5,50,20")
        # x and y 0: the centred left and top edges stay; the size is in pixels.
        self.assertEqual(moved_frame[:2], frame[:2])
        self.assertEqual((moved_frame[2] - moved_frame[0], moved_frame[3] - moved_frame[1]), (640, 480))
        # A new x with width 0 moves the left edge only; height 30 from the old top.
        self.assertEqual(moved_install, [10, install[1], install[2], install[1] + 30])
        # Placing the Skip button that show_skip hides does not show it.
        self.assertFalse(self.skip_shown)

    def test_every_position_moves_its_control_and_keeps_it_shown(self):
        # x, y, width, height in pixels, each element somewhere else than the template puts it.
        positions = {"dialog_position": "0,0,700,420", "dialog_components_list_position": "300,60,350,150",
                     "dialog_message_position": "300,10,350,40", "dialog_bitmap_position": "10,10,120,250",
                     "dialog_otherinfo_link_position": "300,220,200,20", "dialog_osinfo_position": "10,300,250,16",
                     "dialog_install_button_position": "400,330,90,28",
                     "dialog_cancel_button_position": "500,330,90,28",
                     "dialog_skip_button_position": "300,330,90,28"}
        controls_at = {1001: "dialog_components_list_position", 1003: "dialog_message_position",
                       1004: "dialog_bitmap_position", 1019: "dialog_otherinfo_link_position",
                       1005: "dialog_osinfo_position", 1000: "dialog_install_button_position",
                       2: "dialog_cancel_button_position", 1007: "dialog_skip_button_position"}
        self.sandbox.write("c.xml", document(configuration([component("b")], dialog_otherinfo_caption="Info",
                                                           dialog_otherinfo_link="x", **positions)))
        run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
        self.wait("Setup")
        controls = self.dump("Setup")[1]
        client = [int(v) for v in self.drive("rect", DIALOG, "Setup", 0).split()]
        frame = [int(v) for v in self.drive("frame", DIALOG, "Setup").split()]
        self.assertEqual((frame[2] - frame[0], frame[3] - frame[1]), (700, 420))
        for control, name in controls_at.items():
            with self.subTest(name):
                # The only configuration has no Skip: it stays hidden and disabled.
                shown = control != 1007
                self.assertEqual(controls[control][1:3], (shown, shown))
                if not shown:
                    continue
                x, y, width, height = [int(v) for v in positions[name].split(",")]
                rect = [int(v) for v in self.drive("rect", DIALOG, "Setup", control).split()]
                inset = 2 if control == 1001 else 0  # the list's sunken border
                self.assertEqual([rect[0] - client[0], rect[1] - client[1], rect[2] - client[0], rect[3] - client[1]],
                                 [x + inset, y + inset, x + width - inset, y + height - inset])
        self.drive("key", DIALOG, "Setup", VK_ESCAPE)
        self.finish(run)

    def test_a_text_taller_than_its_control_is_cut_at_its_bottom_edge(self):
        words = "A long message that goes on and on for the reader of the dialog, " * 10
        self.sandbox.write("c.xml", document(configuration([component("b")], dialog_message=words)))
        run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
        self.wait("Setup")
        time.sleep(0.5)  # the first paint
        message = [int(v) for v in self.drive("rect", DIALOG, "Setup", 1003).split()]
        listed = [int(v) for v in self.drive("rect", DIALOG, "Setup", 1001).split()]
        width, height = message[2] - message[0], message[3] - message[1]
        gap = listed[1] - 2 - message[3]  # down to the list's sunken border
        self.assertGreater(gap, 0)
        # The text inside the control's rectangle; only the dialog's background below it.
        self.assertGreater(len(self.pixels("Setup", 1003, 0, 0, width, height)), 1)
        self.assertEqual(len(self.pixels("Setup", 1003, 0, height, width, gap)), 1)
        self.drive("key", DIALOG, "Setup", VK_ESCAPE)
        self.finish(run)

    def test_enter_installs_and_never_presses_the_hidden_skip(self):
        for on_list in (False, True):
            with self.subTest(focus_on_the_list=on_list):
                self.sandbox.clear_log()
                if os.path.exists(self.sandbox.path("mark_b")):
                    os.remove(self.sandbox.path("mark_b"))
                self.sandbox.write("c.xml", document(configuration([component("b")])))
                run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
                self.wait("Setup")
                if on_list:
                    self.drive("clickat", DIALOG, "Setup", 1001, 100, self.entry_y("Setup", 1001, 0))
                    time.sleep(0.5)
                self.drive("key", DIALOG, "Setup", VK_RETURN)
                code, log = self.finish(run)
                self.assertEqual(code, 0, log)
                self.assertIn("--- Component 'b': EXECUTING", log)
                self.assertTrue(os.path.exists(self.sandbox.path("mark_b")))

    def test_link_opens_only_from_its_text(self):
        cases = [(helper("args", "mark_link"), True), ("", False)]
        for link, opens in cases:
            with self.subTest(link=link):
                self.sandbox.clear_log()
                if os.path.exists(self.sandbox.path("mark_link")):
                    os.remove(self.sandbox.path("mark_link"))
                self.sandbox.write("c.xml", document(configuration(
                    [component("b")], dialog_caption="Setup", dialog_otherinfo_caption="Info",
                    dialog_otherinfo_link=link)))
                run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
                self.wait("Setup")
                left, _, right, _ = [int(v) for v in self.drive("rect", DIALOG, "Setup", 1019).split()]
                self.drive("clickat", DIALOG, "Setup", 1019, right - left - 3, 4)  # right of the text
                time.sleep(1)
                self.assertFalse(os.path.exists(self.sandbox.path("mark_link")))
                self.drive("clickat", DIALOG, "Setup", 1019, 3, 4)
                if opens:
                    for _ in range(50):
                        if os.path.exists(self.sandbox.path("mark_link")):
                            break
                        time.sleep(0.2)
                    self.assertTrue(os.path.exists(self.sandbox.path("mark_link")))
                else:
                    self.wait("Setup")  # the plain box over the disabled dialog
                    self.assertIn("Failed to execute link", self.box_text("Setup"))
                    self.drive("click", DIALOG, "Setup", 1)
                self.drive("wait", DIALOG, "Setup")
                self.drive("key", DIALOG, "Setup", VK_ESCAPE)
                code, log = self.finish(run)
                self.assertEqual(code, -2, log)  # cancelled

    def test_download_window_waits_for_start_and_cancel_ends_it(self):
        download = ('<downloaddialog dialog_caption="Getting" dialog_message="Files are needed" '
                    'autostartdownload="false" buttonstart_caption="Start" buttoncancel_caption="Stop">'
                    '<download componentname="pkg" sourceurl="http://127.0.0.1:9/pkg.bin" destinationpath="dest"/>'
                    '</downloaddialog>')
        downloading = component("a").replace("</component>", download + "</component>")
        self.sandbox.write("c.xml", document(configuration([downloading], dialog_caption="Setup")))
        run = self.start("/ConfigFile", self.sandbox.native("c.xml"))
        self.wait("Setup")
        self.drive("click", DIALOG, "Setup", 1000)
        self.wait("Getting")
        controls = self.dump("Getting")[1]
        self.assertEqual(controls[1013][3], "Files are needed")
        self.assertEqual(controls[1012][1:], (True, True, "Start"))
        self.assertEqual(controls[1010][3], "Stop")
        self.screenshot("download", "Getting")
        self.drive("click", DIALOG, "Getting", 1010)
        self.drive("gone", DIALOG, "Getting", 20000)
        log = self.sandbox.log_lines()
        self.assertIn("*** Download CANCELED", log)
        self.assertIn("Closing download dialog 'Getting'", log)
        # The failed component leaves the main dialog; whatever it shows next is closed by Esc.
        for _ in range(3):
            if run.poll() is not None:
                break
            self.drive("key", DIALOG, "*", VK_ESCAPE, check=False)
            time.sleep(1)
        self.finish(run)


if __name__ == "__main__":
    unittest.main()
