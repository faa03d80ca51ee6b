// The inline assembler and the ROM data editor.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include "core/emu.h"
#include "core/ines.h"
#include "host/debug_windows.h"
#include "tools/debugger.h"
#include "tools/disasm.h"
#include "tools/patcher.h"

// ---- Inline assembler ------------------------------------------------------------------

InlineAssemblerDialog::InlineAssemblerDialog(QWidget* parent, uint16_t start) : QDialog(parent) {
  setWindowTitle("Inline Assembler");
  // Sets the assembler's start address, so it must come before refreshPc, which reads the next
  // address from it.
  AsmOpen(start);
  auto* top = new QVBoxLayout(this);
  pc_ = new QLabel;
  pc_->setFont(ToolFixedFont());
  top->addWidget(new QLabel("PC:"));
  top->addWidget(pc_);
  history_ = new QComboBox;
  history_->setEditable(true);
  // The combo box must not add lines by itself, because enter() adds only accepted lines and skips
  // repeated ones.
  history_->setInsertPolicy(QComboBox::NoInsert);
  input_ = history_->lineEdit();
  input_->setMaxLength(20);
  input_->setFont(ToolFixedFont());
  top->addWidget(history_);
  patches_ = new QListWidget;
  patches_->setFont(ToolFixedFont());
  top->addWidget(patches_);
  auto* buttons = new QHBoxLayout;
  auto* apply = new QPushButton("Apply");
  auto* undo = new QPushButton("Undo");
  auto* save = new QPushButton("Save...");
  auto* close = new QPushButton("Close");
  for (QPushButton* b : {apply, undo, save, close}) {
    // An auto-default button would be pressed by the Enter key, which here has to enter the typed
    // instruction.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  top->addLayout(buttons);
  connect(apply, &QPushButton::clicked, this, [this] { this->apply(); });
  connect(undo, &QPushButton::clicked, this, [this] { this->undo(); });
  connect(save, &QPushButton::clicked, this, [this] { this->save(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  refreshPc();
  resize(420, 360);
}

// Enter on the main keyboard or the keypad assembles the line. Other keys, Escape among them, keep
// their usual dialog meaning.
void InlineAssemblerDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    enter();
    return;
  }
  QDialog::keyPressEvent(event);
}

void InlineAssemblerDialog::refreshPc() {
  uint32_t next = AsmNextAddress();
  // The address is kept in 32 bits so that running off the end shows: 0x10000 gives "OVERFLOW",
  // while a cast to 16 bits would wrap it to 0.
  pc_->setText(next > 0xFFFF ? "OVERFLOW" : QString::fromStdString(DbgShortLine(uint16_t(next))));
}

// Hands the typed line to the assembler and, if it is accepted, appends it to the list and the
// history. On an error the method returns before the input is cleared, so the user can correct the
// text.
void InlineAssemblerDialog::enter() {
  QString text = input_->text();
  int result = AsmEnter(text.toLocal8Bit().constData());
  if (result == AsmSyntaxError || result == AsmFull) {
    setWindowTitle(result == AsmFull ? "Inline Assembler  *64 instructions at most*" : "Inline Assembler  *Syntax Error*");
    QApplication::beep();
    return;
  }
  if (result == AsmPastEnd) {
    ToolBox(this, "Address error", "Patch data cannot exceed address 0xFFFF");
    return;
  }
  input_->clear();
  // The new patch is the last one, at patch_count - 1. List rows follow the order of the patches,
  // and undo relies on that.
  patches_->addItem(QString::fromStdString(AsmPatchLine(asm_state.patch_count - 1)));
  if (history_->findText(text) < 0) history_->addItem(text);
  // Adding the first item to an empty combo box selects it and puts its text into the input, so
  // the selection is dropped afterwards.
  history_->setCurrentIndex(-1);
  setWindowTitle("Inline Assembler");
  refreshPc();
}

void InlineAssemblerDialog::apply() {
  if (AsmApply()) setWindowTitle("Inline Assembler  *Patches Applied*");
}

void InlineAssemblerDialog::undo() {
  if (!AsmUndo()) return;
  // takeItem hands the row over to the caller, so it must be deleted here. The last row belongs to
  // the newest patch.
  delete patches_->takeItem(patches_->count() - 1);
  refreshPc();
}

void InlineAssemblerDialog::save() {
  // Only patches that were applied can be saved. The flag is cleared after a successful save, so
  // the next save needs a new Apply, and it stays set after a failure so that Save can be tried
  // again.
  if (!asm_state.applied) return;
  if (!ToolAsk(this, "Save changes to file?", QString::fromStdString(AsmSaveQuestion()))) return;
  if (InesSave(nullptr)) asm_state.applied = false;
  else ToolBox(this, "Error saving to file", "Unable to save changes to file");
}

// ---- ROM data editor ----------------------------------------------------------------

RomPatcherDialog::RomPatcherDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Rom Data Editor");
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  offset_ = new QLineEdit;
  offset_->setMaxLength(6);
  file_address_ = new QCheckBox(".Nes File Address");
  auto* edit = new QPushButton("Edit This Offset");
  row->addWidget(offset_);
  row->addWidget(file_address_);
  row->addWidget(edit);
  top->addLayout(row);
  caption_ = new QLabel;
  data_ = new QLabel;
  disasm_ = new QLabel;
  for (QLabel* l : {caption_, data_, disasm_}) {
    l->setFont(ToolFixedFont());
    top->addWidget(l);
  }
  patch_ = new QLineEdit;
  patch_->setMaxLength(30);
  top->addWidget(patch_);
  auto* buttons = new QHBoxLayout;
  apply_ = new QPushButton("Apply");
  save_ = new QPushButton("Save Rom File...");
  auto* close = new QPushButton("Close");
  for (QPushButton* b : {apply_, save_, close}) buttons->addWidget(b);
  top->addLayout(buttons);
  connect(edit, &QPushButton::clicked, this, [this] { select(); });
  connect(apply_, &QPushButton::clicked, this, [this] { applyPatch(); });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (!InesSave(nullptr)) ToolBox(this, kToolErrorTitle, "Error Saving");
  });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Without a loaded cartridge image there is nothing to patch, so the whole dialog is disabled.
  // refresh still runs to fill in the labels.
  if (!ROM || !game_info || game_info->type != GameType::Cartridge) {
    ToolBox(this, kToolErrorTitle, "Sorry, The Patcher only works on INES rom images");
    setEnabled(false);
  }
  refresh();
}

void RomPatcherDialog::select() {
  std::string error;
  // A negative result means that no offset is selected. It is stored as it is, and refresh then
  // disables the patch controls and clears the old data.
  offset_value_ = PatcherSelect(offset_->text().toLocal8Bit().constData(), file_address_->isChecked(), &error);
  if (offset_value_ < 0) ToolBox(this, kToolErrorTitle, QString::fromStdString(error));
  refresh();
}

void RomPatcherDialog::applyPatch() {
  if (offset_value_ < 0) return;
  PatcherApply(offset_value_, patch_->text().toLocal8Bit().constData());
  // Reads the bytes and the disassembly again, so the labels show the data as it is after the
  // patch.
  refresh();
}

void RomPatcherDialog::refresh() {
  bool selected = offset_value_ >= 0;
  apply_->setEnabled(selected);
  patch_->setEnabled(selected);
  save_->setEnabled(game_info && game_info->type == GameType::Cartridge);
  if (!selected) {
    caption_->setText("No Offset Selected");
    data_->clear();
    disasm_->clear();
    return;
  }
  // A negative address means that the offset is not mapped into CPU memory at the moment. The
  // caption then names only the file address, and there is no CPU address to disassemble from.
  int c = PatcherCpuAddress(offset_value_);
  // Four digits are the least width, not a limit: 0x1A becomes "001A" and 0x12345 stays "12345".
  QString offset = QString("%1").arg(offset_value_, 4, 16, QChar('0')).toUpper();
  if (c >= 0)
    caption_->setText(QString("Current Data at NES ROM Address: %1, .NES file Address: %2")
                          .arg(QString("%1").arg(c, 4, 16, QChar('0')).toUpper(), offset));
  else
    caption_->setText("Current Data at .NES file Address: " + offset);
  data_->setText(QString::fromStdString(PatcherDataText(offset_value_)));
  disasm_->setText(c >= 0 ? QString::fromStdString(DbgShortLine(uint16_t(c)))
                          : "Not Currently Loaded in ROM for disassembly");
}
