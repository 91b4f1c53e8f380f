#pragma once
// Handles every raw display line, a session's and the program's own
// ("> 999 " + text): masks the password of a PASS command and renders the
// line for the log. What a line tells about the session (the folder, the
// server type, an announced end) is read by the protocol's own side, which
// reports it as the session's signals.

#include "common/LogRenderer.h"

#include <QByteArray>
#include <QObject>

class MainWindowState;

class DisplayLineProcessor : public QObject
{
    Q_OBJECT
public:
    explicit DisplayLineProcessor(MainWindowState& state, QObject* parent = nullptr);

    void processDisplayLine(const QByteArray& rawLine);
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
    MainWindowState& m_state;
    LogRenderer m_renderer;
};
