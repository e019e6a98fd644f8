#pragma once
// The optional skin: a Qt style sheet in the file "x/o.cjs" beside the
// program, applied by the five operations start-up calls in turn.

#include <QString>

class QWidget;

namespace orvanta {

class SkinFramework {
 public:
  // Loads the skin file (the style sheet); throws Failure when it cannot be read.
  void LoadSkin(const QString& path, const QString& iniName);
  // Option flags; bit 0 switches the skin on.
  int Options() const { return options_; }
  void SetOptions(int options) { options_ = options; }
  // Dialogs and message boxes take the skin too.
  void SetSkinDialogs(bool on) { skinDialogs_ = on; }
  // Windows opened later (the splash) take the skin too.
  void SetSkinNewWindows(bool on) { skinNewWindows_ = on; }
  void ApplyWindow(QWidget* window);

  bool loaded() const { return !sheet_.isNull(); }
  const QString& sheet() const { return sheet_; }
  bool skinsNewWindows() const { return skinNewWindows_ && (options_ & 1); }

 private:
  QString sheet_;
  int options_ = 0;
  bool skinDialogs_ = false;
  bool skinNewWindows_ = false;
};

}  // namespace orvanta
