/*
 * Builds one QIcon from the four embedded PNG sizes, each registered at its pixel size.
 */
#include "app_icon.h"

#include <QString>

namespace orvanta {

QIcon applicationIcon() {
  QIcon icon;
  for (int size : {32, 48, 128, 256})
    icon.addFile(QStringLiteral(":/icons/orvanta-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace orvanta
