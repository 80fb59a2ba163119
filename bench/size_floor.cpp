// The size floor of the Windows program: the same static C++ runtime, threads
// and TinyXML (as the build compiles it) and no code of ours.
#include <windows.h>
#include <thread>
#include "tinyxml.h"
int wmain() {
  TiXmlDocument d;
  d.Parse("<a/>");
  std::thread t([] {});
  t.join();
  return d.Error();
}
