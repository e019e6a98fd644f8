#pragma once
// The window's controls as tests reach them: by the designed names the
// window gives them (the names skins select them by), not by pointers the
// window hands out.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "main_window.h"

namespace orvanta::testing {

template <class T>
T* designedControl(const MainWindow& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  // A name the window no longer gives is the test's fault, found at once.
  if (!control) qFatal("the window has no control named %s", name);
  return control;
}

inline QPushButton* addFilesButton(const MainWindow& w) { return designedControl<QPushButton>(w, "PushButton1"); }
inline QPushButton* startButton(const MainWindow& w) { return designedControl<QPushButton>(w, "PushButton2"); }
inline QPushButton* samplesButton(const MainWindow& w) { return designedControl<QPushButton>(w, "PushButton3"); }
inline QPushButton* addFolderButton(const MainWindow& w) { return designedControl<QPushButton>(w, "PushButton4"); }
inline QPushButton* clearButton(const MainWindow& w) { return designedControl<QPushButton>(w, "PushButton5"); }
inline QPushButton* browseButton(const MainWindow& w) { return designedControl<QPushButton>(w, "PushButton6"); }
inline QPushButton* helpButton(const MainWindow& w) { return designedControl<QPushButton>(w, "PushButton7"); }
inline QGroupBox* frequencyFrame(const MainWindow& w) { return designedControl<QGroupBox>(w, "Frame1"); }
inline QGroupBox* outputFrame(const MainWindow& w) { return designedControl<QGroupBox>(w, "Frame2"); }
inline QComboBox* frequencyCombo(const MainWindow& w) { return designedControl<QComboBox>(w, "Combo1"); }
inline QLineEdit* outputFolderEdit(const MainWindow& w) { return designedControl<QLineEdit>(w, "Text1"); }
inline QTreeWidget* fileList(const MainWindow& w) { return designedControl<QTreeWidget>(w, "ListView1"); }
inline QProgressBar* progressBar(const MainWindow& w) { return designedControl<QProgressBar>(w, "ProgressBar1"); }

}  // namespace orvanta::testing
