// The picture the window shows while it starts.
#pragma once

#include <QImage>
#include <QString>

namespace orvanta::assets {

// About 480x270. Needs a QGuiApplication for fonts. The bottom edge is kept
// plain because the window puts its "Hide this at next startup" box there.
QImage renderSplash(const QString& version);

}  // namespace orvanta::assets
