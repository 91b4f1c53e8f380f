/*
 * These functions work out search positions, history changes, replacement bytes and message texts
 * from their arguments alone and keep no state between calls. The only argument changed is the
 * history list, which is edited in place.
 */
#include "documents/TextSearch.h"

namespace TextSearch {

qsizetype firstSearchStart(const SearchOptions& options, qsizetype rangeStart, qsizetype rangeEnd,
                           qsizetype textLength)
{
    if (!options.SelectedScope)
        return options.Backward ? textLength : 0;
    if (!options.EntireScope)
        return rangeStart;
    return options.Backward ? rangeEnd : rangeStart;
}

bool addToHistory(QStringList& history, const QString& text, bool allowEmpty)
{
    // The comparison is case-sensitive, and a text already in the list keeps its place instead of
    // moving to the front.
    if ((text.isEmpty() && !allowEmpty) || history.contains(text))
        return false;
    history.prepend(text);
    return true;
}

QByteArray expandReplacement(const QByteArray& replacement, const std::function<QByteArray(int)>& group)
{
    QByteArray out;
    out.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const char c = replacement.at(i);
        // A backslash that ends the replacement has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const char n = replacement.at(++i);
        // One digit is read, so "\12" gives group 1 followed by a plain "2". Without a group
        // function the reference yields nothing.
        if (n >= '0' && n <= '9') {
            if (group)
                out += group(n - '0');
        } else if (n == '\\') {
            out += '\\';
        } else if (n == 'n') {
            out += '\n';
        } else if (n == 'r') {
            out += '\r';
        } else if (n == 't') {
            out += '\t';
        } else {
            out += '\\';
            out += n;
        }
    }
    return out;
}

QString notFoundMessage(const QString& text)
{
    return QStringLiteral("Search string '%1' not found").arg(text);
}

QString replacedMessage(int count, const QString& text)
{
    if (count == 0)
        return QStringLiteral("Search string \"%1\" not found.").arg(text);
    return count == 1 ? QStringLiteral("1 replacement made.")
                      : QStringLiteral("%1 replacements made.").arg(count);
}

} // namespace TextSearch
