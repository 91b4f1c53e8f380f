#include "ftp/DisplayLineProcessor.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"

#include <QLocale>
#include <QTime>

DisplayLineProcessor::DisplayLineProcessor(MainWindowState& state, QObject* parent)
    : QObject(parent), m_state(state)
{
}

QByteArray DisplayLineProcessor::maskPassword(const QByteArray& text)
{
    if (text.size() <= 4)
        return text;
    return text.left(5) + kPasswordMask;
}

void DisplayLineProcessor::ProcessDisplayLine(const QByteArray& rawLine)
{
    if (rawLine.isEmpty())
        return;
    QByteArray text = TrimBlanksAndControls(rawLine.mid(1));

    if (rawLine.at(0) == '>' && !text.startsWith("999 "))
        m_afterMkd = text.left(4).toUpper() == "MKD ";
    // The 257 that answers MKD names the folder just made, not the one the
    // server is in: taking it would send later uploads into the new folder.
    if (text.startsWith("257 ") && !m_afterMkd) {
        const qsizetype open = text.indexOf('"');
        const qsizetype close = open < 0 ? -1 : text.indexOf('"', open + 1);
        m_state.CurrentRemoteDir = close < 0 ? QByteArray() : text.mid(open + 1, close - open - 1);
        emit remoteDirReported();
    }
    // Only a reply the server sent: the request-done report repeats a failed
    // request's 421 as a program line, which must not reconnect a second time.
    if (rawLine.at(0) == '<' && text.startsWith("421 "))
        emit serviceClosing();

    // The password is in the PASS command we send (typed in any case
    // through Quote); a reply or a status line that names PASS is shown as
    // it is.
    if (rawLine.at(0) == '>' && text.left(4).toUpper() == "PASS")
        text = maskPassword(text);
    if (text.toUpper().indexOf("NOOP") > 0)
        text += ' ' + QLocale().toString(QTime::currentTime(), QLocale::LongFormat).toUtf8();

    const QByteArray lower = text.toLower();
    if (text.startsWith("220"))
        m_state.ServerIsWindows = lower.contains("microsoft");
    else if (text.startsWith("215"))
        m_state.ServerIsWindows = lower.contains("windows");

    const QString shown = QString(QChar(rawLine.at(0))) + RemoteText::decode(text);
    if (auto line = m_renderer.render(shown))
        emit lineRendered(line->text, line->colour);
    m_state.touchActivity();
}

void DisplayLineProcessor::WriteLog(const QString& text)
{
    ProcessDisplayLine("> 999 " + RemoteText::encode(text));
}

void DisplayLineProcessor::clearLog()
{
    m_renderer.reset();
    emit logCleared();
}
