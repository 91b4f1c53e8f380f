#pragma once
// Handles every raw display line, a session's and the program's own
// ("> 999 " + text): masks the password of a PASS command and renders the
// line for the log. What a line tells about the session (the folder, the
// server type, an announced end) is read by the protocol's own side, which
// reports it as the session's signals.

#include "common/LogRenderer.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

class MainWindowState;

class DisplayLineProcessor : public QObject
{
    Q_OBJECT
public:
    explicit DisplayLineProcessor(MainWindowState& state, QObject* parent = nullptr);

    void processDisplayLine(const QByteArray& rawLine);
    // A display line of another session to the server (one of the queue's),
    // shown with its number first ("[2] "), coloured and masked as the
    // window's own. It says nothing of the window's session's activity.
    void processSessionLine(int session, const QByteArray& rawLine);
    // A program message: "> 999 " followed by the text.
    void writeLog(const QString& text);
    void clearLog();

    // Shown in place of a password: the same whatever its length, so the log
    // tells nothing about it.
    static constexpr const char* kPasswordMask = "xxxxxxxx";
    // The text shown for a PASS command we sent: "PASS " followed by
    // kPasswordMask; a bare "PASS" stays as it is.
    static QByteArray maskPassword(const QByteArray& text);

signals:
    void lineRendered(const QString& text, const QColor& colour);
    void logCleared();

private:
    // The line as the renderer reads it: the marker, the text with the
    // password masked.
    static QString shownLine(const QByteArray& rawLine);

    MainWindowState& m_state;
    LogRenderer m_renderer;
    QHash<int, LogRenderer> m_sessionRenderers;
};
