#pragma once

#include <QSize>

#include "services.h"

class QWidget;

namespace orvanta {

// The program's texts break lines with CR LF and with a lone CR; Qt's
// dialogs break them only at LF.
QString DialogText(QString text);

// The smallest size of Qt's own file and folder dialogs: wide enough for the
// name, size, type and date columns side by side.
inline constexpr QSize kFileDialogMinimumSize{900, 560};

// The real dialogs, modal to `parent`.
class QtServices : public Services {
 public:
  explicit QtServices(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  Answer messageBox(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  QString openFileDialog(const QString& caption, const QString& filter, bool multiple,
                         const QString& startFolder) override;
  QString browseForFolder(const QString& prompt, const QString& startFolder) override;
  bool openUrl(const QString& url) override;
  bool startProgram(const QString& program, const QStringList& arguments) override;

 private:
  QWidget* parent_;
};

}  // namespace orvanta
