#pragma once
// The names a site leaves out of synchronization: patterns separated by
// blanks, each matched against a file's or folder's own name (or, when it
// holds a "/" inside, against its path below the site's folder). A pattern
// ending in "/" matches folders only, and everything below them is left
// out with them. "*" and "?" are wildcards; letters compare exactly.

#include <QList>
#include <QRegularExpression>
#include <QString>

class SyncExcludes
{
public:
    explicit SyncExcludes(const QString& patterns);

    // relativePath uses "/" and has no leading one ("css/site.css").
    bool excludes(const QString& relativePath, bool folder) const;
    // The pattern that leaves it out, for the row's reason; empty when none.
    QString patternFor(const QString& relativePath, bool folder) const;

private:
    struct Pattern
    {
        QString text;
        QRegularExpression expression;
        bool foldersOnly = false;
        bool wholePath = false;
    };
    QList<Pattern> m_patterns;
};
