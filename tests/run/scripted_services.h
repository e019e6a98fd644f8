#pragma once
// Services that answer from a queue and record everything shown, so that
// the split run and the window's handlers run in tests without a single real
// dialog.

#include <deque>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "services.h"

namespace orvanta::testing {

class ScriptedServices : public Services {
 public:
  struct Shown {
    QString kind;  // "message", "input", "open", "folder", "url", "program"
    QString text;
    QString title;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    QString defaultText;
    QString startFolder;  // where a file or folder dialog opened
  };

  Answer messageBox(const QString& text, Buttons buttons, Icon icon, const QString& title) override {
    shown.push_back({QStringLiteral("message"), text, title, buttons, icon, {}, {}});
    if (buttons == Buttons::Ok) return Answer::Ok;
    // A closing box with "Open Folder" is only an OK box to a test that does
    // not script a press of that button.
    if (buttons == Buttons::OkOpenFolder && answers.empty()) return Answer::Ok;
    if (answers.empty()) throw std::logic_error("unscripted question: " + text.toStdString());
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override {
    shown.push_back({QStringLiteral("input"), prompt, title, Buttons::Ok, Icon::None, defaultText, {}});
    if (inputs.empty()) throw std::logic_error("unscripted input box");
    auto a = inputs.front();
    inputs.pop_front();
    return a;
  }
  QString openFileDialog(const QString& caption, const QString& filter, bool multiple,
                         const QString& startFolder) override {
    shown.push_back({QStringLiteral("open"), caption, {}, Buttons::Ok, Icon::None, filter, startFolder});
    lastMultiple = multiple;
    if (files.empty()) return {};
    QString f = files.front();
    files.pop_front();
    return f;
  }
  QString browseForFolder(const QString& prompt, const QString& startFolder) override {
    shown.push_back({QStringLiteral("folder"), prompt, {}, Buttons::Ok, Icon::None, {}, startFolder});
    if (folders.empty()) return {};
    QString f = folders.front();
    folders.pop_front();
    return f;
  }
  bool openUrl(const QString& url) override {
    shown.push_back({QStringLiteral("url"), url, {}, Buttons::Ok, Icon::None, {}, {}});
    return true;
  }
  bool startProgram(const QString& program, const QStringList& arguments) override {
    shown.push_back({QStringLiteral("program"),
                     program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')),
                     {},
                     Buttons::Ok,
                     Icon::None,
                     {},
                     {}});
    return true;
  }

  std::vector<QString> messages() const {
    std::vector<QString> out;
    for (const auto& s : shown) {
      if (s.kind == QStringLiteral("message")) out.push_back(s.text);
    }
    return out;
  }

  std::vector<Shown> shown;
  std::deque<Answer> answers;
  std::deque<std::optional<QString>> inputs;
  std::deque<QString> files;
  bool lastMultiple = false;
  std::deque<QString> folders;
};

}  // namespace orvanta::testing

// GoogleTest shows a QString that differs as its text, not as its bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
