#pragma once
// How many sessions of the pool a run may hold. A server that takes no
// further connection (any failed connect of a further session: a refusal at
// the greeting, a refused login, a reset, an identity the window did not
// accept) lowers the limit to the sessions the run holds, for the rest of
// the run; with none held the run needs the window's session. The log says
// so once, when every connect asked for together has answered: their
// refusals are one event.

#include <QString>

class FurtherSessionLimit
{
public:
    explicit FurtherSessionLimit(int limit) : m_limit(qMax(1, limit)) {}

    int value() const { return m_limit; }
    bool needsWindowSession() const { return m_needsWindowSession; }
    // No further session could be had while the run holds `holding`; why,
    // when the server said something, is kept for the log line.
    void lower(int holding, const QString& why = QString())
    {
        m_limit = qMax(1, holding);
        m_needsWindowSession = m_needsWindowSession || holding == 0;
        if (m_refusal.isEmpty())
            m_refusal = why;
    }
    // The first refusal's words, once nothing is connecting any more; then
    // empty for the rest of the run.
    QString takeLogReason(int connecting)
    {
        if (m_logged || m_refusal.isEmpty() || connecting > 0)
            return QString();
        m_logged = true;
        return m_refusal;
    }

    // The log line for a lowered limit, once (as takeLogReason): onWindow
    // says how the run goes on on the window's connection, onSessions (with
    // %1 for the limit) how it goes on with fewer further ones.
    QString takeLogLine(int connecting, const QString& onWindow, const QString& onSessions)
    {
        const QString why = takeLogReason(connecting);
        if (why.isEmpty())
            return QString();
        return QStringLiteral("The server takes no further connection (%1): %2")
            .arg(why, m_needsWindowSession ? onWindow : onSessions.arg(m_limit));
    }

private:
    int m_limit;
    bool m_needsWindowSession = false;
    bool m_logged = false;
    QString m_refusal;
};
