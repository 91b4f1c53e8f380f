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

    // The text shown for a PASS echo: "PASS " and one "x" per password character.
    static QByteArray maskPassword(const QByteArray& text, qsizetype rawLength);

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
};
