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
        # The first samples see start-up (the log opening, the document read);
        # from the first tenth on, the counts may not grow with the chain.
        settled = samples[len(samples) // 10:]
        descriptors = [s[0] for s in settled]
        threads = [s[1] for s in settled]
        self.assertLessEqual(max(descriptors) - min(descriptors), 2, descriptors[::50])
        self.assertLessEqual(max(threads) - min(threads), 1, threads[::50])
        self.assertLessEqual(max(s[2] for s in settled), 1)
