// The application icon, built into the program as Qt resources
// (:/icons/orvanta-32.png, -48, -128 and -256), so the window needs no
// icon files beside it.
#pragma once

#include <QIcon>

namespace orvanta {

// Every size of the icon, for QWidget::setWindowIcon and the like.
QIcon applicationIcon();

}  // namespace orvanta
