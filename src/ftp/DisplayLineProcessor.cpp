#include "ftp/DisplayLineProcessor.h"

#include "common/MainWindowState.h"
#include "common/RemoteText.h"
#include "common/TextPathSizeHelpers.h"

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

void DisplayLineProcessor::processDisplayLine(const QByteArray& rawLine)
{
    if (rawLine.isEmpty())
        return;
    QByteArray text = TrimBlanksAndControls(rawLine.mid(1));

    // The password is in the PASS command we send (typed in any case
    // through Quote); a reply or a status line that names PASS is shown as
    // it is.
    if (rawLine.at(0) == '>' && text.left(4).toUpper() == "PASS")
        text = maskPassword(text);

    const QString shown = QString(QChar(rawLine.at(0))) + RemoteText::decode(text);
    if (auto line = m_renderer.render(shown))
        emit lineRendered(line->text, line->colour);
    m_state.touchActivity();
}

void DisplayLineProcessor::writeLog(const QString& text)
{
    processDisplayLine("> 999 " + RemoteText::encode(text));
}

void DisplayLineProcessor::clearLog()
{
    m_renderer.reset();
    emit logCleared();
}
