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

// The same with a configuration file already in the base directory, and
// files beside it (name, contents) that it may name; "$HOME" in either
// stands for the base directory.
inline bool GuiStartOnDemoWith(const char* home_name, QString* home, const QString& config,
                               const QList<QPair<QString, QString>>& files = {}) {
  *home = QString(ZORVEN_TEST_TMP) + "/" + home_name;
  QDir(*home).removeRecursively();
  QDir().mkpath(*home);
  auto write = [&](const QString& name, const QString& text) {
    QFile f(*home + "/" + name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes = QString(text).replace("$HOME", *home).toUtf8();
    return f.write(bytes) == bytes.size();
  };
  if (!write("zorven.cfg", config)) return false;
  for (const auto& file : files)
    if (!write(file.first, file.second)) return false;
  qputenv("ZORVEN_HOME", home->toLocal8Bit());
  host_app = new HostApp;
  host_app->quiet_errors = true;
  const char* argv[] = {"zorven"};
  return HostStartup(1, argv, true) && HostOpenGame("");
}
