#pragma once
// Handles every raw display line, the engine's and the program's own
// ("> 999 " + text): masks the password of PASS, notes the remote folder
// from 257 replies, the server type from 220/215, reacts to 421, appends the
// time to keep-alive replies, and renders the line for the log.

#include "common/LogRenderer.h"

#include <QByteArray>
#include <QObject>

class MainWindowState;

class DisplayLineProcessor : public QObject
{
    Q_OBJECT
public:
    explicit DisplayLineProcessor(MainWindowState& state, QObject* parent = nullptr);

    void ProcessDisplayLine(const QByteArray& rawLine);
    // A program message: "> 999 " followed by the text.
    void WriteLog(const QString& text);
    void clearLog();

    // Shown in place of a password: the same whatever its length, so the log
    // tells nothing about it.
    static constexpr const char* kPasswordMask = "xxxxxxxx";
    // The text shown for a PASS command we sent: "PASS " followed by
    // kPasswordMask; a bare "PASS" stays as it is.
    static QByteArray maskPassword(const QByteArray& text);

signals:
    // A 257 reply set CurrentRemoteDir.
    void remoteDirReported();
    // The server announced in a reply that it closes the connection (421).
    void serviceClosing();
    void lineRendered(const QString& text, const QColor& colour);
    void logCleared();

private:
    MainWindowState& m_state;
    LogRenderer m_renderer;
    // The last command sent was MKD: its 257 names the new folder.
    bool m_afterMkd = false;
};
