#pragma once
// The start the window tests share: a fresh base directory of their own
// under the build folder, the program started without a window of its own
// and with errors kept out of boxes; most tests then load the built-in demo.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>
#include "host/host_app.h"

// Files written into the fresh base directory before the start (name,
// contents); "$HOME" in the contents stands for the base directory.
using GuiStartFiles = QList<QPair<QString, QString>>;

// Starts the program as "zorven" followed by args ("$HOME" in them stands
// for the base directory too), with no game loaded unless args load one.
inline bool GuiStartFresh(const char* home_name, QString* home, const GuiStartFiles& files = {},
                          const QStringList& args = {}) {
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
  std::vector<QByteArray> texts = {QByteArray("zorven")};
  for (const QString& a : args) texts.push_back(QString(a).replace("$HOME", *home).toLocal8Bit());
  std::vector<const char*> argv;
  for (const QByteArray& t : texts) argv.push_back(t.constData());
  return HostStartup(static_cast<int>(argv.size()), argv.data(), true);
}

inline bool GuiStartOnDemoWith(const char* home_name, QString* home, const GuiStartFiles& files) {
  return GuiStartFresh(home_name, home, files) && HostOpenGame("");
}

inline bool GuiStartOnDemo(const char* home_name, QString* home) { return GuiStartOnDemoWith(home_name, home, {}); }
