"""The clean-up at the end of a configuration's run: a folder the run made goes
with everything in it, any other folder keeps all that the run did not write,
the open log is never deleted, and each configuration extracts into the folder
its own #CABPATH named."""
import os

import brantlow_e2e
from brantlow_e2e import IS_WINE, helper
from test_install_run import SEP, component, configuration, document, host_path

# The payload of every packed setup here: a file at the top, one in a folder
# the existing cab folder already has, and a folder chain only the run makes.
PAYLOAD = {"payload.txt": "payload", "sub/inner.txt": "inner", "fresh/deep/f.txt": "fresh"}


def copy_payload(name, to):
    """A component that copies the payload file `name` from #CABPATH to `to`;
    it fails (exit 2) when the file is not there."""
    return component(name, command=helper("copy", "#CABPATH" + SEP + "payload.txt", to), installed_by="")


class CleanUpTest(brantlow_e2e.TestCase):
    def setUp(self):
        super().setUp()
        for name, text in PAYLOAD.items():
            self.sandbox.write("files/" + name, text)

    def run_packed(self, text, *args, log=True):
        self.sandbox.write("c.xml", text)
        output = self.sandbox.path("setup" + (".exe" if IS_WINE else ""))
        done = brantlow_e2e.pack(self.sandbox, "--config", self.sandbox.native("c.xml"), "--payload",
                                 self.sandbox.native("files"), "-o", self.sandbox.native(os.path.basename(output)))
        self.assertEqual(done.returncode, 0, done)
        self.sandbox.clear_log()
        return self.sandbox.run(*args, log=log, program=output)

    def assertCopied(self, name):
        with open(self.sandbox.path(name)) as f:
            self.assertEqual(f.read(), "payload")
        os.remove(self.sandbox.path(name))

    def test_an_existing_cab_folder_keeps_what_the_run_did_not_write(self):
        cases = [
            # (cab_path, the folder as this process reaches it)
            (self.sandbox.native("shared"), self.sandbox.path("shared")),
            ("#APPPATH", self.sandbox.dir),  # the program's folder, with the user's files
        ]
        if not IS_WINE:  # the Windows build's temporary folder lies in the shared Wine prefix
            cases.append(("#TEMPPATH", self.sandbox.tmp))
        for cab_path, folder in cases:
            with self.subTest(cab_path=cab_path):
                theirs = [os.path.join(folder, "other.txt"), os.path.join(folder, "sub", "keep.txt")]
                for path in theirs:
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w") as f:
                        f.write("not the run's")
                result = self.run_packed(document(configuration([copy_payload("a", "copied")], cab_path=cab_path)),
                                         "/q")
                self.assertExitCode(result, 0)
                self.assertCopied("copied")
                for path in theirs:
                    self.assertTrue(os.path.exists(path), (path, result))
                left = [name for name in PAYLOAD if os.path.exists(os.path.join(folder, name))]
                self.assertEqual(left, [], result)
                self.assertFalse(os.path.exists(os.path.join(folder, "fresh")), result)
                self.assertFalse(os.path.exists(os.path.join(folder, "SETUP_1.CAB")), result)
                self.assertFalse([l for l in result.log if l.startswith("Deleting temporary folder: ")], result)
                for path in theirs:
                    os.remove(path)

    def test_a_folder_the_run_made_goes_but_not_what_is_above_it(self):
        result = self.run_packed(document(configuration(
            [copy_payload("a", "copied"), component("b", command=helper("args", "#CABPATH" + SEP + "by_b"),
                                                    installed_by="")],
            cab_path=self.sandbox.native("made", "cab"))), "/q")
        self.assertExitCode(result, 0)
        self.assertCopied("copied")
        self.assertIn("Deleting temporary folder: " + self.sandbox.native("made", "cab"), result.log)
        self.assertEqual(os.listdir(self.sandbox.path("made")), [])

    def test_the_open_log_in_the_run_folder_stays(self):
        result = self.run_packed(document(configuration(
            [copy_payload("a", "copied"), component("b", command=helper("args", "where", "#CABPATH"),
                                                    installed_by="")])),
            "/LogFile", "#CABPATH" + SEP + "setup.log", "/q", log=False)
        self.assertExitCode(result, 0)
        self.assertCopied("copied")
        with open(self.sandbox.path("where"), encoding="utf-8") as f:
            named = f.read().rstrip("\0")
        folder = host_path(named)
        self.assertEqual(os.listdir(folder), ["setup.log"])
        log = self.sandbox.log_lines(os.path.join(folder, "setup.log"))
        self.assertIn("Deleting temporary folder: " + named, log)
        self.assertEqual(log[-1], "Brantlow finished, return code=0")
        os.remove(os.path.join(folder, "setup.log"))
        os.rmdir(folder)

    def test_each_configuration_extracts_into_its_own_cab_path(self):
        # The second configuration, in a referenced document, sets a cab_path of
        # its own after the first one's commands named the run's folder.
        product = "#TEMPPATH" + SEP + "Product-#PID"
        self.sandbox.write("ref.xml", document(configuration([copy_payload("b", "b.txt")], cab_path=product)))
        result = self.run_packed(document(
            configuration([copy_payload("a", "a.txt")]),
            '<configuration type="reference"><configfile filename="ref.xml"/></configuration>'), "/q")
        self.assertExitCode(result, 0)
        self.assertCopied("a.txt")
        self.assertCopied("b.txt")
        deleted = [l for l in result.log if l.startswith("Deleting temporary folder: ")]
        self.assertEqual(len(deleted), 2, result)
        self.assertFalse(any(os.path.exists(host_path(l.split(": ", 1)[1])) for l in deleted), result)

    def test_cab_path_written_with_either_separator_names_the_folder(self):
        # #CABPATH gives the folder in the system's form, so a command may go on with "/".
        command = helper("copy", "#CABPATH/sub/inner.txt", "inner.txt")
        result = self.run_packed(document(configuration(
            [component("a", command=command, installed_by="")], cab_path="#TEMPPATH\\mypayload-#PID")), "/q")
        self.assertExitCode(result, 0)
        with open(self.sandbox.path("inner.txt")) as f:
            self.assertEqual(f.read(), "inner")
        executing = [l for l in result.log if l.startswith("Executing: ")]
        if not IS_WINE:
            self.assertNotIn("\\", executing[0], result)

    @brantlow_e2e.linux_only("the run's folder is made under the sandbox's TMPDIR")
    def test_a_run_that_never_reaches_a_dialog_leaves_no_run_folder(self):
        uses_run_folder = configuration([component("a", command=helper("args", "#CABPATH" + SEP + "x"))])
        self.sandbox.write("good.xml", document(uses_run_folder))
        # The second configuration's invalid bool ends the load.
        self.sandbox.write("bad.xml", document(uses_run_folder, configuration([], auto_start="maybe")))
        cases = [
            ("good.xml", ["/DisplayConfig"], 0),
            ("bad.xml", ["/q"], -1),
        ]
        for name, args, code in cases:
            with self.subTest(name=name, args=args):
                result = self.sandbox.run("/ConfigFile", self.sandbox.native(name), *args)
                self.assertExitCode(result, code)
                self.assertEqual(os.listdir(self.sandbox.tmp), [], result)
