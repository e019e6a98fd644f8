#pragma once

#include "services.h"

class QWidget;

namespace orvanta {

// The real dialogs, modal to `parent`.
class QtServices : public Services {
 public:
  explicit QtServices(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  Answer messageBox(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  QString openFileDialog(const QString& caption, const QString& filter, bool multiple) override;
  QString browseForFolder(const QString& prompt) override;
  bool openUrl(const QString& url) override;
  bool startProgram(const QString& program, const QStringList& arguments) override;

 private:
  QWidget* parent_;
};

}  // namespace orvanta
