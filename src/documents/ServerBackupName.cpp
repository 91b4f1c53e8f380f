/*
 * Puts a time stamp into a file name and later finds the names that carry one. make and versionsOf
 * split the name at the same point, and the pattern mirrors the stamp format, so a change to one
 * needs the same change in the other.
 */
#include "documents/ServerBackupName.h"

#include <QRegularExpression>
#include <algorithm>

namespace {
// The extension stays last, so a kept version opens as the same kind of file.
qsizetype extensionStart(const QString& name)
{
    // "index.html" gives 5. "README" and ".htaccess" give their full length, so their stamp goes
    // at the end.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? name.size() : dot;
}
} // namespace

QString ServerBackupName::make(const QString& name, const QDateTime& when, int n)
{
    const qsizetype dot = extensionStart(name);
    QString tag = u'.' + when.toString(QStringLiteral("yyyy-MM-dd_HHmm"));
    if (n > 1)
        tag += u'_' + QString::number(n);
    return name.left(dot) + tag + name.mid(dot);
}

QStringList ServerBackupName::versionsOf(const QString& name, const QStringList& files)
{
    const qsizetype dot = extensionStart(name);
    // The name's own characters are escaped, so its dots match only dots. The plain "index.html"
    // has no stamp and is not listed.
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.(\\d{4}-\\d{2}-\\d{2}_\\d{4})(?:_(\\d+))?%2$")
            .arg(QRegularExpression::escape(name.left(dot)), QRegularExpression::escape(name.mid(dot))));
    struct Version
    {
        QString file;
        QString when;
        int n;
    };
    QList<Version> found;
    for (const QString& f : files) {
        const QRegularExpressionMatch m = pattern.match(f);
        if (m.hasMatch())
            found.append({f, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    // The stamp has fixed width with the year first, so text order is time order. The number is
    // compared as an int to put _10 after _9; a name without one counts as 1, as in make.
    std::sort(found.begin(), found.end(), [](const Version& a, const Version& b) {
        return a.when != b.when ? a.when < b.when : a.n < b.n;
    });
    QStringList out;
    for (const Version& v : found)
        out << v.file;
    return out;
}
