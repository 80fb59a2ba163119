"""A long chain does not leak: over 500 components the program's open
descriptors and threads stay flat, and no child process outlives its component.
Sampled from /proc while the chain runs, so Linux only."""
import os
import time

import brantlow_e2e
from brantlow_e2e import helper, linux_only

SCHEMA = '<schema version="1.7.29433.0" generator="test"/>'
COMPONENTS = 500


def counts(pid):
    """Open descriptors, threads and live children of the process, or None once it is gone."""
    try:
        descriptors = len(os.listdir("/proc/%d/fd" % pid))
        tasks = os.listdir("/proc/%d/task" % pid)
        children = 0
        for task in tasks:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                children += len(f.read().split())
        return descriptors, len(tasks), children
    except (FileNotFoundError, ProcessLookupError):
        return None


@linux_only("reads the running program's descriptors and threads from /proc")
class LongChainTest(brantlow_e2e.TestCase):
    def test_descriptors_threads_and_children_stay_flat(self):
        components = "".join(
            '<component type="cmd" description="c%d" command="%s" required="false">'
            '<installedcheck type="check_file" filename="absent_%d" comparison="exists"/></component>'
            % (i, helper("exit", "0"), i) for i in range(COMPONENTS))
        self.sandbox.write("c.xml", '<configurations>%s<configuration type="install">%s</configuration>'
                                    '</configurations>' % (SCHEMA, components))
        process = self.sandbox.start("/ConfigFile", self.sandbox.native("c.xml"), "/q")
        samples = []
        while process.poll() is None:
            sample = counts(process.pid)
            if sample:
                samples.append(sample)
            time.sleep(0.005)
        process.communicate()
        self.assertEqual(process.returncode, 0)
        log = self.sandbox.log_lines()
        self.assertEqual(sum(1 for line in log if line.startswith("*** Component 'c") and line.endswith("': SUCCESS")),
                         COMPONENTS, log[-5:])
        self.assertGreater(len(samples), 20)
        # The first samples see start-up (the log opening, the document read).
        # While a component starts, a few descriptors come and go (the child's
        # pipes); what may not happen is growth: the most seen in the last
        # quarter of the chain is no more than the most seen in its first.
        settled = samples[len(samples) // 10:]
        quarter = max(1, len(settled) // 4)
        for index, what in ((0, "descriptors"), (1, "threads")):
            early = max(s[index] for s in settled[:quarter])
            late = max(s[index] for s in settled[-quarter:])
            self.assertLessEqual(late, early, "%s: %s" % (what, [s[index] for s in settled[::25]]))
        self.assertLessEqual(max(s[2] for s in settled), 1)
