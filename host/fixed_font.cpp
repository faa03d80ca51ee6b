#include "host/fixed_font.h"
#include <QFontDatabase>
#include <QFontInfo>

const QFont& HostFixedFont() {
  static const QFont font = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Some systems answer with a proportional face: ask for any monospace one.
    if (!QFontInfo(f).fixedPitch()) {
      f = QFont("Monospace");
      f.setStyleHint(QFont::TypeWriter);
    }
    f.setFixedPitch(true);
    f.setPixelSize(13);
    return f;
  }();
  return font;
}
