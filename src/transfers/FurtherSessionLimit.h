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

private:
    int m_limit;
    bool m_needsWindowSession = false;
    bool m_logged = false;
    QString m_refusal;
};
