// The desktop program.
#include <QApplication>
#include <QMessageBox>
#include "core/emu.h"
#include "core/host.h"
#include "host/main_window.h"

static void ShowError(const char* text) {
  fprintf(stderr, "%s\n", text);
  QMessageBox::critical(nullptr, "ZORVEN Error", QString::fromLocal8Bit(text));
}

static void LogMessage(const char* text) { fputs(text, stderr); }

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  static HostDriver driver{};
  driver.print_error = ShowError;
  driver.message = LogMessage;
  HostSetDriver(&driver);
  if (!EmuInitialize()) return 1;
  MainWindow window;
  window.show();
  QStringList args = app.arguments();
  window.openGame(args.size() > 1 ? args.at(1) : QString());
  int code = app.exec();
  EmuShutdown();
  return code;
}
