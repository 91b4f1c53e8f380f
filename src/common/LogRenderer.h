#pragma once
// How one raw display line ("<", ">" or "!" marker first) appears in the log:
// its text and colour. Keeps the colour last used, which a text of one
// character or none inherits.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <optional>

struct LogLine
{
    QString text;
    QColor colour;
};

class LogRenderer
{
public:
    static QColor navy() { return QColor(0, 0, 128); }
    static QColor green() { return QColor(0, 128, 0); }
    static QColor red() { return QColor(255, 0, 0); }
    static QColor grey() { return QColor(128, 128, 128); }
    static QColor black() { return QColor(0, 0, 0); }

    // The line to append, or nothing when the line shows no text.
    std::optional<LogLine> render(const QString& rawLine);
    void reset() { m_last = black(); }

    // Trim blanks and control characters at both ends (code <= 32).

private:
    QColor m_last = black();
};
