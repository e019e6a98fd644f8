#pragma once
// The splash window: a picture from the "Splash" folder beside the program,
// thin border lines and "Hide this at next startup", shown for a moment at
// start-up.

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;

namespace orvanta {

// Waits `seconds` of elapsed time on a monotonic clock, letting window
// events run meanwhile and sleeping briefly between checks.
void WaitSeconds(double seconds);

class Splash : public QWidget {
  Q_OBJECT

 public:
  Splash();

  // Shows the splash for `pauseSeconds` unless the user asked to hide it or
  // there is no picture; returns once it is hidden again.
  void showFor(const QString& programFolder, double pauseSeconds);
  void rememberHideChoice();

  int twipsX(int twips) const;
  int twipsY(int twips) const;

  QCheckBox* hideNextTimeBox = nullptr;
  QLabel* pictureLabel = nullptr;
  QFrame* leftEdge = nullptr;
  QFrame* topEdge = nullptr;
  QFrame* rightEdge = nullptr;
  QFrame* bottomEdge = nullptr;

  // The picture the last showFor chose, empty when none was shown.
  QString shownPicture() const { return shownPicture_; }

 private:
  QString shownPicture_;
};

}  // namespace orvanta
