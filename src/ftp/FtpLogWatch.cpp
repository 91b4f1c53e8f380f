#include "ftp/FtpLogWatch.h"

#include "common/TextPathSizeHelpers.h"
#include "ftp/FtpRemoteSession.h"

#include <QLocale>
#include <QTime>

QByteArray FtpLogWatch::watchLine(const QByteArray& rawLine, Facts& facts)
{
    if (rawLine.isEmpty())
        return rawLine;
    const QByteArray text = TrimBlanksAndControls(rawLine.mid(1));
    if (rawLine.at(0) == '>' && !text.startsWith("999 "))
        m_afterMkd = text.left(4).toUpper() == "MKD ";
    // The 257 that answers MKD names the folder just made, not the one the
    // server is in: taking it would send later uploads into the new folder.
    if (text.startsWith("257 ") && !m_afterMkd)
        facts.folder = FtpRemoteSession::folderOf257(text);
    // Only a reply the server sent: the request-done report repeats a failed
    // request's 421 as a program line, which must not reconnect a second time.
    if (rawLine.at(0) == '<' && text.startsWith("421 "))
        facts.closing = true;
    const QByteArray lower = text.toLower();
    if (text.startsWith("220"))
        facts.windows = lower.contains("microsoft");
    else if (text.startsWith("215"))
        facts.windows = lower.contains("windows");
    if (text.toUpper().indexOf("NOOP") > 0)
        return rawLine.left(1) + ' ' + text + ' ' +
               QLocale().toString(QTime::currentTime(), QLocale::LongFormat).toUtf8();
    return rawLine;
}

std::optional<FtpLogWatch::TransferStart> FtpLogWatch::watchCommand(const QByteArray& command)
{
    const QByteArray upper = command.toUpper();
    // REST comes right before the RETR or STOR it applies to; any other
    // command ends its meaning.
    if (upper.startsWith("REST ")) {
        bool ok = false;
        const qint64 offset = command.mid(5).trimmed().toLongLong(&ok);
        m_restartOffset = ok && offset > 0 ? offset : 0;
        return std::nullopt;
    }
    const qint64 offset = std::exchange(m_restartOffset, 0);
    if (upper.startsWith("RETR "))
        return TransferStart{false, offset};
    if (upper.startsWith("STOR "))
        return TransferStart{true, offset};
    return std::nullopt;
}
