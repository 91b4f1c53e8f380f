/*
 * Builds the tag text and tells by the file name which pictures have their size read.
 */
#include "documents/ImageTag.h"

QString ImageTagText(const QString& name, int width, int height)
{
    if (width > 0 && height > 0)
        return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">").arg(name).arg(width).arg(height);
    return QStringLiteral("<img src=\"%1\">").arg(name);
}

bool ImageTagReadsSize(const QString& name)
{
    // Lower-casing makes "A.JPG" match.
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".gif")) || lower.endsWith(QLatin1String(".jpg"));
}
