#pragma once
// How one raw display line ("<", ">" or "!" marker first) appears in the log:
// its text and colour. An answer is coloured by its reply code's first
// digit, or, where the protocol numbers no replies, by the mark that follows
// its "<" (kDoneMark, kFailedMark, kStepMark). Keeps the colour last used,
// which a text of one character or none inherits. Control characters inside a line (a CR or NUL
// in a server's name or reply) are shown as escapes such as "\r" and "\0",
// never as a line break or the end of the text.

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

    // What follows the "<" of an answer in a dialogue without reply codes
    // (SFTP's), in place of the blank: the request was done, it failed, or
    // the server asks for a further step. The mark is not shown.
    static constexpr char kDoneMark = '+';
    static constexpr char kFailedMark = '-';
    static constexpr char kStepMark = '*';

    // The line to append, or nothing when the line shows no text.
    std::optional<LogLine> render(const QString& rawLine);
    void reset() { m_last = black(); }

    // "\r", "\n", "\0", "\xNN" for the other control characters, "\u2028"
    // and "\u2029" for the separators a text view breaks lines at; a tab stays.
    static QString escapeControls(const QString& text);

private:
    QColor m_last = black();
};
