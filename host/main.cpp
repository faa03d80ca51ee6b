// The desktop program.
#include <QApplication>
#include "host/host_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!HostStartup(argc, argv, true)) return 1;
  int code = HostMainLoop();
  HostShutdown();
  return code;
}
