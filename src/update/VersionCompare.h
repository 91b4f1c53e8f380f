#pragma once
// Version texts as the program writes them ("2.5", "2.5a", "2.5.27") and
// their order. Numbers compare part by part as numbers, missing parts
// count as 0 (2.5 == 2.5.0, 2.10 > 2.9); a letter after the last number is
// one more part, a = 1 ... z = 26, as the program's own version text spells
// its release (2.5b > 2.5a > 2.5).

#include <QList>
#include <QString>
#include <optional>

// The parts of a version text, blanks and line breaks at both ends
// ignored; nothing when the text is not a version.
std::optional<QList<quint32>> ParseVersion(const QString& text);

// < 0, 0 or > 0 as a is older than, the same as or newer than b.
int CompareVersions(const QList<quint32>& a, const QList<quint32>& b);
