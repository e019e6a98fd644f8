#pragma once
// Small window and shell helpers shared by start-up and the splash window.

#include <QString>

class QWidget;

namespace orvanta {

// Puts the window in the middle of its screen (it may stick out on the
// left and top when it is larger than the screen).
void CentreFormOnScreen(QWidget* window);
// True in a debug build, the equivalent of running from the development
// environment.
bool IsDevelopmentRun();
inline constexpr int kDesktopFolder = 0;
// The path of a special folder (only the desktop, 0, is known: the user's
// home folder where there is no desktop folder); "" when the platform cannot
// name it.
QString GetSpecialFolderPath(int folderId);
// The desktop folder with exactly one separator at its end; throws Failure
// when there is no desktop folder to be found.
QString DesktopFolderWithSeparator();

}  // namespace orvanta
