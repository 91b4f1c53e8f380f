/*
 * Supplies the shared document context with its optional log and its temporary folder, and holds
 * the busy flag for a scope.
 */
#include "documents/DocumentContext.h"

#include "common/MainWindowState.h"
#include "common/TempFolder.h"
#include "ftp/DisplayLineProcessor.h"

void DocumentContext::writeLog(const QString& text) const
{
    if (log)
        log->writeLog(text);
}

QString DocumentContext::tempFolder() const
{
    return state.TempFolder.isEmpty() ? TempFolder::instancePath() : state.TempFolder;
}

// m_owner is set before the body raises the flag, so a nested scope finds it on and leaves it on.
BusyScope::BusyScope(MainWindowState& state) : m_state(state), m_owner(!state.busy())
{
    m_state.setBusy(true);
}

BusyScope::~BusyScope()
{
    if (m_owner)
        m_state.setBusy(false);
}
