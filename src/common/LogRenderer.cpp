/*
 * Turns one raw line into display text and a colour. The first character picks the route: a "!"
 * line is black and leaves the remembered colour alone, a "<" line with a mark takes the mark's
 * colour, and the rest go by the first character of their trimmed text. The last two routes can
 * change m_last, so lines must be rendered in the order they came.
 */
#include "common/LogRenderer.h"

#include "common/TextPathSizeHelpers.h"

#include <algorithm>

QString LogRenderer::escapeControls(const QString& text)
{
    auto needsEscape = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t') || u == 0x7f || u == 0x2028 || u == 0x2029;
    };
    // A text with nothing to escape is returned as it is, without building a second string.
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (!needsEscape(c)) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case 0:
            out += QLatin1String("\\0");
            break;
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            // Two hex digits, padded with a zero: 0x07 becomes "\x07" and 0x7f becomes "\x7f".
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QChar(u'0'));
            break;
        }
    }
    return out;
}

std::optional<LogLine> LogRenderer::render(const QString& rawLine)
{
    if (rawLine.isEmpty())
        return std::nullopt;
    QString text = TrimBlanksAndControls(rawLine.mid(1));
    if (rawLine.at(0) == u'!') {
        if (text.isEmpty())
            return std::nullopt;
        return LogLine{escapeControls(text), black()};
    }
    if (rawLine.at(0) == u'<' && rawLine.size() > 1) {
        std::optional<QColor> marked;
        switch (rawLine.at(1).unicode()) {
        case kDoneMark:
            marked = green();
            break;
        case kFailedMark:
            marked = red();
            break;
        case kStepMark:
            marked = navy();
            break;
        default:
            break;
        }
        if (marked) {
            // The words may start with a digit ("3 entries"): no reply code.
            m_last = *marked;
            text = TrimBlanksAndControls(rawLine.mid(2));
            if (text.isEmpty())
                return std::nullopt;
            return LogLine{escapeControls(text), m_last};
        }
    }
    // A lone "2" skips the switch and keeps the previous colour, while "226 done" turns m_last
    // green.
    if (text.size() > 1) {
        switch (text.at(0).unicode()) {
        case '1':
        case '3':
            m_last = navy();
            break;
        case '2':
            m_last = green();
            break;
        case '4':
        case '5':
            m_last = red();
            break;
        case '9':
            m_last = grey();
            // A program message shows without its code 999.
            text = TrimBlanksAndControls(text.mid(3));
            break;
        default:
            m_last = black();
            break;
        }
    }
    // Tested after the switch because cutting off the code can leave nothing: "999" alone gives no
    // line, yet m_last stays grey for what follows.
    if (text.isEmpty())
        return std::nullopt;
    return LogLine{escapeControls(text), m_last};
}
