/*
 * Brings paths, extension lists and byte counts into fixed text forms and picks parts out of
 * names. Both trims run one template that differs only in how a character becomes a number. Size
 * text is parsed and handed to the numeric overload, which chooses the unit and leaves the
 * rounding to two local helpers.
 */
#include "common/TextPathSizeHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <limits>

QString NormalizedFilePath(const QString& path)
{
    // Relative paths are taken from the current folder, and "." and ".." are folded as text.
    // Symbolic links are not resolved, so a link and its target still compare as different.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString AddTrailingPathSeparator(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QChar last = path.back();
#ifdef Q_OS_WIN
    if (last == u'\\')
        return path;
#endif
    if (last == u'/')
        return path;
    return path + u'/';
}

QString AddTrailingSlash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

QByteArray AddTrailingSlash(const QByteArray& path)
{
    if (path.isEmpty() || path.endsWith('/'))
        return path;
    return path + '/';
}

namespace {
template <typename Text, typename Code> Text trimmedOfCodesUpTo32(const Text& text, Code code)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && code(text.at(begin)) <= 32)
        ++begin;
    // The test against begin comes first: in a text of blanks alone the first loop has already
    // reached end, and the result is empty.
    while (end > begin && code(text.at(end - 1)) <= 32)
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

QString TrimBlanksAndControls(const QString& text)
{
    return trimmedOfCodesUpTo32(text, [](QChar c) { return c.unicode(); });
}

QByteArray TrimBlanksAndControls(const QByteArray& text)
{
    // Without uchar, bytes from 0x80 up would be negative where char is signed, and the letters of
    // UTF-8 names would be trimmed away.
    return trimmedOfCodesUpTo32(text, [](char c) { return uchar(c); });
}

void ParseExtensionList(const QString& text, QStringList* list, QChar sep)
{
    if (!list || text.isEmpty())
        return;
    // From here the list is replaced. With a blank as sep, a text of blanks alone trims to
    // nothing, but the added blank still closes one empty piece, leaving the single entry ".".
    list->clear();
    // The closing character is always a blank: every caller splits at blanks,
    // and the last piece is taken by the same rule as the others.
    const QString work = TrimBlanksAndControls(text) + u' ';
    qsizetype start = 0;
    for (qsizetype i = 0; i < work.size(); ++i) {
        if (work.at(i) != sep)
            continue;
        const QString piece = TrimBlanksAndControls(work.mid(start, i - start).toLower());
        list->append(u'.' + piece);
        start = i + 1;
    }
}

namespace {

// n / 1024 rounded to the nearest whole number, halves to the even neighbour.
qint64 kilobytesHalfEven(qint64 n)
{
    // 1536 is 1 remainder 512, and the odd 1 goes up to 2; 2560 is 2 remainder 512, and the even 2
    // stays.
    qint64 q = n / 1024;
    const qint64 r = n % 1024;
    if (r > 512 || (r == 512 && (q % 2) != 0))
        ++q;
    return q;
}

// Three significant digits in the general format: trailing zeros dropped,
// exponent form ("1.02E3") once more than three digits precede the separator.
QString generalFormat3(double value)
{
    // "d.dde+XX" gives the correctly rounded digits and the exponent.
    const QString sci = QString::number(value, 'e', 2);
    // For 1.5 the text is "1.50e+00": digits become "150" and the exponent 0, from which the parts
    // are put together again with the locale's separator.
    const qsizetype ePos = sci.indexOf(u'e');
    QString digits = sci.left(ePos);
    digits.remove(u'.');
    const int exponent = sci.mid(ePos + 1).toInt();
    const QString point = QLocale().decimalPoint();

    // The exponent is that of the rounded value: 999.7 gives "1.00e+03", loses both zeros and
    // comes out as "1E3" rather than "1000".
    if (exponent >= 3 || exponent < -4) {
        QString rest = digits.mid(1);
        while (rest.endsWith(u'0'))
            rest.chop(1);
        QString out = digits.left(1);
        if (!rest.isEmpty())
            out += point + rest;
        return out + u'E' + QString::number(exponent);
    }
    QString intPart;
    QString fracPart;
    if (exponent >= 0) {
        // The exponent tells how many digits precede the separator: 12.34 has digits "123" and
        // exponent 1, so "12" and "3" give "12.3".
        intPart = digits.left(exponent + 1);
        fracPart = digits.mid(exponent + 1);
    } else {
        intPart = QStringLiteral("0");
        // Zeros fill the gap after the separator: 0.0123 has exponent -2, so one zero goes before
        // "123". FormatFileSize() passes values of 1 or more and does not come this way.
        fracPart = QString(-exponent - 1, u'0') + digits;
    }
    while (fracPart.endsWith(u'0'))
        fracPart.chop(1);
    return fracPart.isEmpty() ? intPart : intPart + point + fracPart;
}

} // namespace

QString FormatFileSize(qint64 size, bool bytesFlag)
{
    if (size < 0)
        return QString();
    if (size < 1024)
        return QString::number(size) + (bytesFlag ? QStringLiteral(" bytes") : QString());
    // The unit is chosen before rounding, so 1048575 bytes show as "1024 KB" and one byte more as
    // "1 MB".
    if (size < 1048576)
        return QString::number(kilobytesHalfEven(size)) + QStringLiteral(" KB");
    return generalFormat3(double(size) / 1048576.0) + QStringLiteral(" MB");
}

QString FormatFileSize(const QString& sizeText, bool bytesFlag)
{
    bool ok = false;
    const qint64 size = sizeText.toLongLong(&ok, 10);
    if (!ok)
        return QString();
    return FormatFileSize(size, bytesFlag);
}

qint64 LocalFileSize64(const QString& fileName)
{
    if (fileName.isEmpty())
        return -1;
    const QFileInfo info(QFileInfo(fileName).absoluteFilePath());
    if (!info.exists())
        return -1;
    return info.isDir() ? 0 : info.size();
}

qint32 LocalFileSize(const QString& fileName)
{
    const qint64 size = LocalFileSize64(fileName);
    if (size < 0)
        return -1;
    // 3 GiB (3221225472) comes back as -1073741824, and 5 GiB as 1073741824, the same as 1 GiB.
    return static_cast<qint32>(static_cast<quint32>(size & 0xFFFFFFFFLL));
}

QString CopyAfter(const QString& text, int k, int n)
{
    if (n < 0)
        return QString();
    // Clamped first because mid() would take a negative start off the count: for "abc", -1 and 2
    // the result is "ab", not "a".
    if (k < 0)
        k = 0;
    if (k >= text.size())
        return QString();
    // Zero needs its own case, since mid(k, 0) would be empty. For "abcdef", 2 and 3 give "cde";
    // mid() itself stops at the end of the text.
    return n == 0 ? text.mid(k) : text.mid(k, n);
}

bool HasExtension(const QString& name)
{
    const qsizetype len = name.size();
    // Candidates: every position for names of 1 or 2 characters, else all but
    // the last two (a trailing "x." or ".x" is not taken as an extension).
    const qsizetype last = len >= 3 ? len - 2 : len;
    // "site.css" is accepted at its dot. "a.b" has three characters, so position 0 alone is tried
    // and the answer is false, while the two-character "x." is accepted.
    for (qsizetype i = 0; i < last; ++i) {
        if (name.at(i) != u'.')
            continue;
        // This and the next test pass over runs of dots without ending the search: "a..bc" is
        // refused, but "a..b.txt" is accepted at its last dot.
        if (i + 1 < len && name.at(i + 1) == u'.')
            continue;
        if (i > 0 && name.at(i - 1) == u'.')
            continue;
        return true;
    }
    return false;
}
