/*
 * Turns remote name bytes into text for display and typed text into bytes, and tests names before
 * they go into a command or a local path.
 */
#include "common/RemoteText.h"

#include <QStringDecoder>

namespace RemoteText {

QString decode(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    // Latin-1 has a character for each byte value, so this cannot fail. A lone byte 0xE9 becomes
    // U+00E9, which encode() would turn into two bytes: decoded text does not replace the
    // original.
    return QString::fromLatin1(bytes);
}

QByteArray encode(const QString& text)
{
    return text.toUtf8();
}

bool isSendable(const QByteArray& name)
{
    return !name.contains('\r') && !name.contains('\n') && !name.contains('\0');
}

bool isSafeLocalName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u'\0' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

} // namespace RemoteText
