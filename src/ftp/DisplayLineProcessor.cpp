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

QString DisplayLineProcessor::shownLine(const QByteArray& rawLine)
{
    QByteArray text = TrimBlanksAndControls(rawLine.mid(1));

    // The password is in the PASS command we send (typed in any case
    // through Quote); a reply or a status line that names PASS is shown as
    // it is.
    if (rawLine.at(0) == '>' && text.left(4).toUpper() == "PASS")
        text = maskPassword(text);

    // An answer's mark stays right after the "<"; anything else keeps a
    // blank there, so that words starting with a mark's character (a
    // banner's "-----") are not taken for one.
    const bool marked =
        rawLine.at(0) == '<' && rawLine.size() > 1 &&
        (rawLine.at(1) == LogRenderer::kDoneMark || rawLine.at(1) == LogRenderer::kFailedMark ||
         rawLine.at(1) == LogRenderer::kStepMark);
    return QString(QChar(rawLine.at(0))) + (marked ? QString() : QStringLiteral(" ")) +
           RemoteText::decode(text);
}

void DisplayLineProcessor::processDisplayLine(const QByteArray& rawLine)
{
    if (rawLine.isEmpty())
        return;
    if (auto line = m_renderer.render(shownLine(rawLine)))
        emit lineRendered(line->text, line->colour);
    m_state.touchActivity();
}

void DisplayLineProcessor::processSessionLine(int session, const QByteArray& rawLine)
{
    if (rawLine.isEmpty())
        return;
    // Each session's own renderer: a line that inherits its colour takes it
    // from its own session's dialogue, however the sessions' lines mix.
    if (auto line = m_sessionRenderers[session].render(shownLine(rawLine)))
        emit lineRendered(QStringLiteral("[%1] ").arg(session) + line->text, line->colour);
}

void DisplayLineProcessor::writeLog(const QString& text)
{
    processDisplayLine("> 999 " + RemoteText::encode(text));
}

void DisplayLineProcessor::clearLog()
{
    m_renderer.reset();
    m_sessionRenderers.clear();
    emit logCleared();
}
