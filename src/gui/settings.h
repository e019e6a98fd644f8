#pragma once
// The per-user settings store: application "Calverine", section "Orvanta",
// an INI file in the user's configuration folder. Values are texts; each
// save goes straight to the file.

#include <QString>

namespace orvanta::settings {

QString Read(const QString& key, const QString& defaultValue);
// A save that fails is dropped: it must never stop the program.
void Save(const QString& key, const QString& value);

}  // namespace orvanta::settings
