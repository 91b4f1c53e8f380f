/*
 * Builds a hash of upper-case feature names from a FEAT reply once, after which the lookups
 * upper-case the name they are given and read from it, so both sides must keep folding alike.
 */
#include "ftp/FtpFeatures.h"

#include <algorithm>

FtpFeatures FtpFeatures::fromReplyLines(const QList<QByteArray>& lines)
{
    FtpFeatures features;
    for (const QByteArray& line : lines) {
        if (!line.startsWith(' '))
            continue;
        const QByteArray text = line.trimmed();
        if (text.isEmpty())
            continue;
        const qsizetype blank = text.indexOf(' ');
        const QByteArray name = (blank < 0 ? text : text.left(blank)).toUpper();
        const QByteArray params = blank < 0 ? QByteArray() : text.mid(blank + 1).trimmed();
        // insert() replaces, so a feature listed twice keeps its last parameters.
        features.m_features.insert(name, params);
    }
    return features;
}

bool FtpFeatures::has(QByteArrayView name) const
{
    return m_features.contains(name.toByteArray().toUpper());
}

QByteArray FtpFeatures::parameters(QByteArrayView name) const
{
    return m_features.value(name.toByteArray().toUpper());
}

QList<QByteArray> FtpFeatures::names() const
{
    QList<QByteArray> out = m_features.keys();
    std::sort(out.begin(), out.end());
    return out;
}
