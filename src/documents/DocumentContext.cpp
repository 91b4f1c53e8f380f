#include "documents/DocumentContext.h"

#include "common/MainWindowState.h"
#include "common/TempFolder.h"
#include "ftp/DisplayLineProcessor.h"

void DocumentContext::writeLog(const QString& text) const
{
    if (log)
        log->WriteLog(text);
}

QString DocumentContext::tempFolder() const
{
    return state.TempFolder.isEmpty() ? TempFolder::instancePath() : state.TempFolder;
}

BusyScope::BusyScope(MainWindowState& state) : m_state(state), m_owner(!state.Busy())
{
    m_state.SetBusy(true);
}

BusyScope::~BusyScope()
{
    if (m_owner)
        m_state.SetBusy(false);
}
