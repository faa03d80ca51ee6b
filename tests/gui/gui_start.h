#pragma once
// The start the window tests share: a fresh base directory of their own
// under the build folder, the program started without a window of its own,
// errors kept out of boxes, and the built-in demo loaded.
#include <QDir>
#include <QString>
#include "host/host_app.h"

inline bool GuiStartOnDemo(const char* home_name, QString* home) {
  *home = QString(ZORVEN_TEST_TMP) + "/" + home_name;
  QDir(*home).removeRecursively();
  QDir().mkpath(*home);
  qputenv("ZORVEN_HOME", home->toLocal8Bit());
  host_app = new HostApp;
  host_app->quiet_errors = true;
  const char* argv[] = {"zorven"};
  return HostStartup(1, argv, true) && HostOpenGame("");
}
