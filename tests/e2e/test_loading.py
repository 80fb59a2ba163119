"""Documents that once crashed or misread a load: elements and And/Or/Not checks
nested far too deep, an empty text, a UTF-8 lead byte at the very end, and files
saved as UTF-16 with a byte-order mark. Each ends with its error line, or loads."""
import unittest

import brantlow_e2e
from brantlow_e2e import helper
from test_document import ERROR, document, install, lines

DEEP = "Error loading configuration: Elements nested deeper than 256 at "


def nested(tag, depth, inner=""):
    return "<%s>" % tag * depth + inner + "</%s>" % tag * depth


def operators(depth, check='<installedcheck type="check_file" filename="absent"/>'):
    """A component whose installed check is `depth` Not operators around one check."""
    body = '<installedcheckoperator type="Not">' * depth + check + "</installedcheckoperator>" * depth
    return ('<configuration type="install"><component type="cmd" description="c" command="%s">%s</component>'
            '</configuration>' % (helper("exit", "0"), body))


class LoadingTest(brantlow_e2e.TestCase):
    def load(self, data, *args):
        self.sandbox.write("c.xml", data)
        self.sandbox.clear_log()
        return self.sandbox.run("/ConfigFile", self.sandbox.native("c.xml"), *args)

    def test_broken_texts_end_with_an_error_line(self):
        prefix = "<configurations>\n  "
        cases = [
            # (what, the document's bytes, the message)
            ("elements 100000 deep", nested("a", 100000).encode(), DEEP + "1:769"),
            ("below the root", (prefix + nested("x", 300) + "</configurations>").encode(), DEEP + "2:768"),
            ("And/Or/Not 300 deep", document(operators(300)).encode(), None),
            ("whitespace only", b" \r\n\t\n", "Error loading configuration: Error document empty. at 1:1"),
            ("UTF-8 lead byte last", b"\xef\xbb\xbf<a>\xf4", None),
            ("UTF-16 mark alone", b"\xff\xfe", "Error loading configuration: Error document empty. at 1:1"),
        ]
        for what, data, message in cases:
            with self.subTest(what):
                result = self.load(data, "/q")
                self.assertExitCode(result, -1)
                self.assertTrue(result.log[-1].startswith(ERROR + "Error loading configuration: "), result.log[-1:])
                if message:
                    self.assertEqual(result.log[-1], ERROR + message)
                elif what.startswith("And"):
                    self.assertTrue(result.log[-1].startswith(ERROR + DEEP), result.log[-1])

    def test_what_stays_within_the_limit_loads(self):
        # Comments, CDATA and elements that close themselves open no level.
        checks = '<installedcheck type="check_file" filename="absent"/>' * 100
        padding = "<!--" + "<a>" * 1000 + "-->" + "<![CDATA[" + "<b>" * 1000 + "]]>"
        text = document(operators(250, checks + padding)).encode()
        for args in (["/DisplayConfig"], ["/q"]):  # listed, and evaluated: not installed, so c runs
            with self.subTest(args=args):
                result = self.load(text, *args)
                self.assertExitCode(result, 0)
                self.assertEqual("*** Component 'c': SUCCESS" in result.log, args == ["/q"], result.log[-5:])

    def test_utf16_documents_are_read_as_text(self):
        text = document(install('language="Fran\u00e7ais"'))
        for encoding, mark in (("utf-16-le", b"\xff\xfe"), ("utf-16-be", b"\xfe\xff")):
            with self.subTest(encoding):
                result = self.load(mark + text.encode(encoding), "/DisplayConfig")
                self.assertExitCode(result, 0)
                if not brantlow_e2e.IS_WINE:  # the Wine console's code page
                    self.assertEqual(lines(result.stdout), "Install, lang=Fran\u00e7ais\n\n\n")


if __name__ == "__main__":
    unittest.main()
