#pragma once
// Everything modal or outside the window goes through this one interface,
// so that every handler runs in tests with scripted answers and a record of
// what was shown.

#include <QString>
#include <QStringList>
#include <optional>

namespace orvanta {

inline const QString kApplicationTitle = QStringLiteral("Orvanta");

class Services {
 public:
  // OkOpenFolder: "OK" and "Open Folder" (answered OpenFolder). StopSkipWait:
  // "Stop Splitting", "Skip This File" and "Keep Waiting", which Esc picks
  // (answered Stop, Skip, KeepWaiting): a question whose buttons say what
  // they do, where Yes and No would need the text to explain them.
  enum class Buttons { Ok, YesNo, OkOpenFolder, StopSkipWait };
  enum class Icon { None, Warning };
  enum class Answer { Ok, Yes, No, OpenFolder, Stop, Skip, KeepWaiting };

  virtual ~Services() = default;
  // Texts may hold CR LF or lone CR line breaks, as the program's messages do.
  virtual Answer messageBox(const QString& text, Buttons buttons, Icon icon, const QString& title) = 0;
  // nullopt when the user cancels.
  virtual std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
  // The open-file dialog, showing `startFolder` first. `filter` is
  // "Name|pattern|Name|pattern|", the first in force. The result is "" when
  // cancelled, the full path of a single file, or for several files the
  // folder followed by each name, all separated by NUL characters.
  virtual QString openFileDialog(const QString& caption, const QString& filter, bool multiple,
                                 const QString& startFolder) = 0;
  // The folder browser, showing `startFolder` first: a folder path, empty
  // when cancelled.
  virtual QString browseForFolder(const QString& prompt, const QString& startFolder) = 0;
  // Opens a folder or a web page with the desktop's default program.
  virtual bool openUrl(const QString& url) = 0;
  virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

}  // namespace orvanta
