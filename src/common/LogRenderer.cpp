#include "common/LogRenderer.h"

#include "common/TextPathSizeHelpers.h"

std::optional<LogLine> LogRenderer::render(const QString& rawLine)
{
    if (rawLine.isEmpty())
        return std::nullopt;
    QString text = TrimBlanksAndControls(rawLine.mid(1));
    if (rawLine.at(0) == u'!') {
        if (text.isEmpty())
            return std::nullopt;
        return LogLine{text, black()};
    }
    if (text.size() > 1) {
        switch (text.at(0).unicode()) {
        case '1':
        case '3': m_last = navy(); break;
        case '2': m_last = green(); break;
        case '4':
        case '5': m_last = red(); break;
        case '9':
            m_last = grey();
            // A program message shows without its code 999.
            text = TrimBlanksAndControls(text.mid(3));
            break;
        default: m_last = black(); break;
        }
    }
    if (text.isEmpty())
        return std::nullopt;
    return LogLine{text, m_last};
}
