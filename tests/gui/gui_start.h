#pragma once
// The start the window tests share: a fresh base directory of their own
// under the build folder, the program started without a window of its own,
// errors kept out of boxes, and the built-in demo loaded.
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include "host/host_app.h"

// Files written into the fresh base directory before the start (name,
// contents); "$HOME" in the contents stands for the base directory.
using GuiStartFiles = QList<QPair<QString, QString>>;

inline bool GuiStartOnDemoWith(const char* home_name, QString* home, const GuiStartFiles& files) {
  *home = QString(ZORVEN_TEST_TMP) + "/" + home_name;
  QDir(*home).removeRecursively();
  QDir().mkpath(*home);
  for (const auto& file : files) {
    QFile f(*home + "/" + file.first);
    QByteArray bytes = QString(file.second).replace("$HOME", *home).toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  }
  qputenv("ZORVEN_HOME", home->toLocal8Bit());
  host_app = new HostApp;
  host_app->quiet_errors = true;
  const char* argv[] = {"zorven"};
  return HostStartup(1, argv, true) && HostOpenGame("");
}

inline bool GuiStartOnDemo(const char* home_name, QString* home) { return GuiStartOnDemoWith(home_name, home, {}); }
