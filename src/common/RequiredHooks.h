#pragma once
// Hook bundles (std::function members a part is wired with) mark the hooks
// the part cannot do without. Each bundle's missing() lists those left
// unset; a part wired that way is a fault of the wiring, and debug builds
// stop at it, naming the hooks. The other hooks stay optional: a part
// without them does what their comments say.

#include <QString>
#include <QStringList>

class RequiredHooks
{
public:
    template <class Hook> RequiredHooks& need(const Hook& hook, const char* name)
    {
        if (!hook)
            m_missing << QString::fromLatin1(name);
        return *this;
    }
    QStringList missing() const { return m_missing; }

private:
    QStringList m_missing;
};

// Stops a debug build when a part got a bundle without its required hooks.
inline void assertHooksSet(const char* part, const QStringList& missing)
{
    Q_ASSERT_X(missing.isEmpty(), part,
               qPrintable(QStringLiteral("required hooks not set: ") + missing.join(QStringLiteral(", "))));
    Q_UNUSED(part);
    Q_UNUSED(missing);
}
