#include "host/main_window.h"
#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include "core/emu.h"
#include "host/screen_widget.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), screen_(new ScreenWidget(this)) {
  setWindowTitle("ZORVEN 2.0.3");
  setCentralWidget(screen_);
  setAcceptDrops(true);
  buildMenus();
  connect(&timer_, &QTimer::timeout, this, &MainWindow::onTick);
  timer_.start(1);
  clock_.start();
}

MainWindow::~MainWindow() { EmuCloseGame(); }

void MainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  QAction* open = file->addAction("&Open...", this, &MainWindow::onOpen);
  open->setShortcut(QKeySequence::Open);
  file->addAction("&Close", this, [] { if (EmuIsActionAllowed(UiAction::CloseGame)) EmuCloseGame(); });
  file->addSeparator();
  file->addAction("E&xit", this, &QWidget::close);
  QMenu* nes = menuBar()->addMenu("&NES");
  nes->addAction("&Reset", this, [] { if (EmuIsActionAllowed(UiAction::Reset)) EmuReset(); });
  nes->addAction("&Power", this, [] { if (EmuIsActionAllowed(UiAction::Power)) EmuPower(); });
  nes->addAction("P&ause", this, [] { EmuTogglePause(); });
}

bool MainWindow::openGame(const QString& path) {
  GameInfo* info = path.isEmpty() ? EmuLoadDemoGame() : EmuLoadGame(path.toLocal8Bit().constData());
  next_frame_ms_ = clock_.elapsed();
  return info != nullptr;
}

void MainWindow::onOpen() {
  if (!EmuIsActionAllowed(UiAction::OpenGame)) return;
  QString path = QFileDialog::getOpenFileName(this, "Open", QString(),
                                              "Game images (*.nes *.unf *.unif *.fds *.nsf *.zip *.7z *.rar *.gz);;All files (*)");
  if (!path.isEmpty()) openGame(path);
}

void MainWindow::stepFrame() {
  if (!game_info) return;
  uint8_t* frame = nullptr;
  int32_t* samples = nullptr;
  int32_t count = 0;
  EmuFrame(&frame, &samples, &count);
  screen_->present(frame);
}

// Paces frames to the console's rate from the core's fixed-point figure.
void MainWindow::onTick() {
  if (!game_info) return;
  double frame_ms = 1000.0 * 16777216.0 / EmuGetDesiredFps();
  double now = clock_.elapsed();
  if (now < next_frame_ms_) return;
  stepFrame();
  next_frame_ms_ += frame_ms;
  if (now - next_frame_ms_ > 100) next_frame_ms_ = now;  // fell far behind: do not race to catch up
}

void MainWindow::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }
void MainWindow::keyReleaseEvent(QKeyEvent* event) { QMainWindow::keyReleaseEvent(event); }

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && EmuIsActionAllowed(UiAction::OpenGame)) openGame(urls.first().toLocalFile());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  timer_.stop();
  EmuCloseGame();
  event->accept();
}
