#pragma once
// Reading values back from the settings store, whichever way the platform
// kept them.

#include <QString>
#include <optional>

class QSettings;

// A whole number stored as a number or as its decimal text; nothing when the
// value is missing or of another kind.
std::optional<qint64> ReadWholeNumber(const QSettings& s, const QString& key);
