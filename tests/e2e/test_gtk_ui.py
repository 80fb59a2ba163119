"""The Linux desktop's windows: full runs clicked through the real GTK dialogs on
a display of their own (an Xvfb the test starts), and a basic run whose message boxes close
by themselves. Clicks go through the GTK backend's test hook
BRANTLOW_GTK_ACTIONS: widget names separated by ";", each activated once it is
shown and enabled (ui/gtk/views.h)."""
import os
import shutil
import subprocess
import unittest

import brantlow_e2e
from brantlow_e2e import IS_WINE, helper

SCHEMA = '<schema version="1.7.29433.0" generator="test"/>'
XVFB = shutil.which("Xvfb")
# GTK's and fontconfig's caches, kept for the life of the process, are no leaks of ours.
LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gtk_lsan.supp")


def component(name, **attributes):
    """A cmd component that writes mark_<name>; installed once that file exists."""
    attributes.setdefault("required", "false")
    extra = "".join(' %s="%s"' % item for item in attributes.items())
    return ('<component type="cmd" description="%s" command="%s"%s>'
            '<installedcheck type="check_file" filename="mark_%s"/></component>'
            % (name, helper("args", "mark_" + name), extra, name))


def document(components, **attributes):
    defaults = {"dialog_caption": "Setup", "dialog_message": "Pick", "install_caption": "&Install",
                "cancel_caption": "Cancel", "status_installed": "(installed)",
                "status_notinstalled": "(missing)", "installation_completed": "All done"}
    defaults.update(attributes)
    extra = "".join(' %s="%s"' % item for item in defaults.items())
    return '<configurations>%s<configuration type="install"%s>%s</configuration></configurations>\n' % (
        SCHEMA, extra, "".join(components))


@unittest.skipIf(IS_WINE, "the GTK dialogs belong to the Linux build")
@unittest.skipUnless(XVFB, "Xvfb is not installed")
class GtkUiTest(brantlow_e2e.TestCase):
    @classmethod
    def setUpClass(cls):
        # Xvfb picks a free display itself (-displayfd): parallel tests do not collide.
        read, write = os.pipe()
        cls.xvfb = subprocess.Popen([XVFB, "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            cls.display = ":" + numbers.readline().strip()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait(10)

    def run_gtk(self, text, *args, actions="", env=None, program=None):
        self.sandbox.write("c.xml", text)
        command = self.sandbox.command(["/ConfigFile", self.sandbox.native("c.xml")] + list(args), program=program)
        process_env = self.sandbox.env()
        process_env.update({"DISPLAY": self.display, "BRANTLOW_UI": "gtk", "BRANTLOW_GTK_ACTIONS": actions,
                            "NO_AT_BRIDGE": "1",
                            "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0" % LSAN_SUPPRESSIONS})
        process_env.update(env or {})
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=process_env, cwd=self.sandbox.dir, timeout=brantlow_e2e.RUN_TIMEOUT)
        return brantlow_e2e.Result(brantlow_e2e.exit_code(done.returncode), brantlow_e2e.decode(done.stdout),
                                   brantlow_e2e.decode(done.stderr), self.sandbox.log_lines())

    def test_gtk_is_a_module_loaded_only_to_draw(self):
        # The program itself needs no GTK library: a console run never loads one.
        needed = subprocess.run(["readelf", "-d", brantlow_e2e.EXE], capture_output=True, text=True, check=True)
        self.assertNotRegex(needed.stdout, r"NEEDED.*lib(gtk|gdk)")
        self.assertTrue(os.path.exists(os.path.join(os.path.dirname(brantlow_e2e.EXE), "brantlow-gtk.so")))
        # A copy without the module beside it draws on the console, as without a display.
        alone = self.sandbox.path("alone", "brantlow")
        os.makedirs(os.path.dirname(alone))
        shutil.copy(brantlow_e2e.EXE, alone)
        result = self.run_gtk(document([component("a")]), "/DisplayConfig", program=alone)
        self.assertExitCode(result, 0)
        self.assertIn("Install, lang=1033\n a\n", result.stdout)

    def marked(self, name):
        return os.path.exists(self.sandbox.path("mark_" + name))

    def test_full_run_clicked_through_a_chain(self):
        # b is unticked, Install runs a and the required r; a's completion box
        # and the run's completion box are answered with OK.
        result = self.run_gtk(document([component("a", installcompletemessage="a is in"), component("b"),
                                        component("r", required="true")]),
                              actions="check-1;install;ok;ok")
        self.assertExitCode(result, 0)
        executed = [l for l in result.log if l.startswith("--- Component '")]
        self.assertEqual(executed, [
            "--- Component 'a': EXECUTING", "--- Component 'a: DIALOG CLOSED",
            "--- Component 'b': SKIPPED",
            "--- Component 'r': EXECUTING", "--- Component 'r: DIALOG CLOSED"], result)
        self.assertTrue(self.marked("a") and self.marked("r"))
        self.assertFalse(self.marked("b"))
        self.assertEqual(result.stdout, "", result)  # nothing went to the console backend
        self.assertEqual(result.log[-1], "Brantlow finished, return code=0")

    def test_cancel_ends_the_run_with_minus_two(self):
        result = self.run_gtk(document([component("a")]), actions="cancel")
        self.assertExitCode(result, -2)
        self.assertFalse(self.marked("a"))

    def test_basic_run_closes_its_message_boxes_by_itself(self):
        result = self.run_gtk(document([component("a", installcompletemessage="a is in"), component("b")]),
                              "/qb", env={"BRANTLOW_MESSAGEBOX_TIMEOUT_MS": "300"})
        self.assertExitCode(result, 0)
        self.assertTrue(self.marked("a") and self.marked("b"))
        self.assertEqual(result.stdout, "", result)


if __name__ == "__main__":
    unittest.main()
