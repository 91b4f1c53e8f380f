#pragma once
// Reads the FTP dialogue as the engine shows it, whoever started the
// request, for what the window learns from it besides the log: the folder
// a 257 reply names (not the one that answers MKD, which names the new
// folder), the server type a greeting (220) or a SYST answer (215) tells, a
// 421 that announces the end of the service, and where a transfer starts
// (REST before RETR or STOR). A keep-alive reply gets the time appended, so
// the log shows when the session was last kept open.

#include <QByteArray>
#include <optional>

class FtpLogWatch
{
public:
    struct Facts
    {
        std::optional<QByteArray> folder; // a 257 named it (empty: it named none)
        std::optional<bool> windows;      // the server type a 220 or 215 told
        bool closing = false;             // a 421 was received
    };
    struct TransferStart
    {
        bool upload = false;
        qint64 offset = 0;
    };

    // One display line ("> " command, "< " reply, "! " status); returns the
    // line the log shows.
    QByteArray watchLine(const QByteArray& rawLine, Facts& facts);
    // One command the engine sent; a RETR or STOR gives where it starts.
    std::optional<TransferStart> watchCommand(const QByteArray& command);

private:
    bool m_afterMkd = false;    // the last command sent was MKD
    qint64 m_restartOffset = 0; // the REST of the transfer in flight
};
