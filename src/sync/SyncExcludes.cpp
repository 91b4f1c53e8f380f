/*
 * Splits the text at blanks, turns each part into an anchored expression once, and answers for a
 * path with the first pattern that matches it.
 */
#include "sync/SyncExcludes.h"

#include <QStringList>

namespace {

// "*" any run of characters, "?" one; everything else as it is.
QString wildcardExpression(const QString& pattern)
{
    QString out;
    for (QChar c : pattern) {
        if (c == u'*')
            out += QStringLiteral(".*");
        else if (c == u'?')
            out += u'.';
        else
            out += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression::anchoredPattern(out);
}

} // namespace

SyncExcludes::SyncExcludes(const QString& patterns)
{
    const QStringList parts = patterns.split(u' ', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        Pattern p;
        p.text = part;
        QString body = part;
        p.foldersOnly = body.endsWith(u'/');
        // The slashes at both ends go before the test for one inside: "/css/" becomes "css", for
        // folders only, and is matched against names at any depth.
        while (body.endsWith(u'/'))
            body.chop(1);
        while (body.startsWith(u'/'))
            body.remove(0, 1);
        if (body.isEmpty())
            continue;
        p.wholePath = body.contains(u'/');
        p.expression = QRegularExpression(wildcardExpression(body));
        m_patterns.append(p);
    }
}

QString SyncExcludes::patternFor(const QString& relativePath, bool folder) const
{
    const QString name = relativePath.mid(relativePath.lastIndexOf(u'/') + 1);
    for (const Pattern& p : m_patterns) {
        if (p.foldersOnly && !folder)
            continue;
        if (p.expression.match(p.wholePath ? relativePath : name).hasMatch())
            return p.text;
    }
    return QString();
}

bool SyncExcludes::excludes(const QString& relativePath, bool folder) const
{
    return !patternFor(relativePath, folder).isEmpty();
}
