#pragma once
// Splits the bytes of an FTP control connection into reply lines and replies
// (RFC 959 section 4.2): a reply is one line "xyz text", or a multi-line
// block that opens with "xyz-" and ends with a line starting "xyz ". Lines
// may end in CR LF or LF alone. A line longer than kMaxLine keeps its first
// kMaxLine bytes and the rest is skipped up to the next LF, so memory stays
// bounded whatever the peer sends; a multi-line reply is bounded in lines
// and bytes. No sockets: feed it bytes, read items.

#include <QByteArray>
#include <QHostAddress>
#include <QList>

class FtpReplyParser
{
public:
    static constexpr qsizetype kMaxLine = 8 * 1024;
    // A multi-line reply longer than this is treated as a broken peer.
    static constexpr int kMaxReplyLines = 10000;
    static constexpr qsizetype kMaxReplyBytes = 1024 * 1024;

    struct Item
    {
        QByteArray line;        // without the line end, at most kMaxLine bytes
        bool truncated = false; // bytes beyond kMaxLine were dropped
        int code = 0;           // set on the last line of a reply, else 0
        bool malformed = false; // not a reply line where one was due
        bool tooLong = false;   // a multi-line reply past kMaxReplyLines or kMaxReplyBytes
    };

    // Appends bytes; complete lines become items, in order.
    void feed(const char* data, qsizetype size, QList<Item>& out);
    void feed(const QByteArray& data, QList<Item>& out) { feed(data.constData(), data.size(), out); }
    // Forgets a partial line and any open multi-line reply.
    void reset();

    // "xyz" at the start of a line when it is a reply code (first digit 1-5).
    static int replyCode(const QByteArray& line);

    // The six numbers "h1,h2,h3,h4,p1,p2" of a 227 reply. Returns false when
    // the text holds no valid address and non-zero port.
    static bool parsePassive(const QByteArray& line, QHostAddress& host, quint16& port);
    // The port of a 229 reply, "229 Entering Extended Passive Mode (|||6446|)"
    // (RFC 2428): the first "(" after the code must open exactly
    // "(<d><d><d>port<d>)", <d> one printable character that is no digit,
    // the port 1-65535 in at most five digits. Anything else is refused.
    static bool parseExtendedPassive(const QByteArray& line, quint16& port);

private:
    void finishLine(QList<Item>& out);

    QByteArray m_line;
    bool m_skipping = false; // inside an over-long line, waiting for its LF
    bool m_truncated = false;
    int m_openCode = 0; // code of the multi-line reply in progress
    int m_openLines = 0;
    qsizetype m_openBytes = 0;
};
