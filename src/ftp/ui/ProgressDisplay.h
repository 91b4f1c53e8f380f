#pragma once
// The transfer progress in the per cent, size (kilobytes) and rate
// status panels, fed by the engine's progress, command and ready-to-transmit
// signals. Also the place where a requested abort reaches the transfer.
// A transfer that continues at an offset (REST) counts from there: percent
// and kilobytes are of the whole file (ExpectedTransferSize is the whole
// file's size), the rate only of what moves now.

#include <QObject>

class MainWindowState;
class FtpClient;

class ProgressDisplay : public QObject
{
    Q_OBJECT
public:
    ProgressDisplay(MainWindowState& state, FtpClient& ftp, QObject* parent = nullptr);

    void StartProgressDisplay();
    void EndProgressDisplay();
    // One progress event: bytes so far; *abort is set when an abort was asked for.
    void FTPProgress(qint64 bytes, bool* abort);

    // The panel texts for a byte count, split out so the arithmetic can be checked.
    static QString percentText(qint64 bytes, qint64 expected);
    static QString kilobytesText(qint64 bytes, qint64 expected);
    static QString rateText(qint64 bytesSinceSample, quint32 elapsedMs);

private:
    void FTPCommand(const QByteArray& command);
    void clearPanels();

    MainWindowState& m_state;
    qint64 m_restartOffset = 0; // the REST of the transfer in flight
};
