/*
 * Holds the window's state and signals changes to it. Each setter returns early when the value is
 * unchanged and stores a new one before emitting, so a slot that reads the state back sees the new
 * value and setting it again there ends at once.
 */
#include "common/MainWindowState.h"

#include <QElapsedTimer>

MainWindowState::MainWindowState(QObject* parent) : QObject(parent) {}

void MainWindowState::setConnected(bool on)
{
    if (m_isConnected == on)
        return;
    m_isConnected = on;
    if (!on)
        setSessionSecurity(QString());
    // Emitted last, so on a disconnect the security text is already empty when slots run.
    emit connectedChanged(on);
}

void MainWindowState::setSessionSecurity(const QString& text)
{
    if (m_sessionSecurity == text)
        return;
    m_sessionSecurity = text;
    emit sessionSecurityChanged(text);
}

void MainWindowState::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    emit busyChanged(on);
}

void MainWindowState::setActivityState(::ActivityState s)
{
    if (m_activity == s)
        return;
    m_activity = s;
    emit activityStateChanged(s);
}

quint32 MainWindowState::tickNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // The cast wraps after 2^32 ms, about 49.7 days; differences stay right across it when taken
    // in quint32.
    return quint32(clock.elapsed());
}

QString MainWindowState::panelText(int panel) const
{
    if (panel < 0 || panel >= PanelCount)
        return {};
    return m_panels[size_t(panel)];
}

void MainWindowState::setPanelText(int panel, const QString& text)
{
    if (panel < 0 || panel >= PanelCount || m_panels[size_t(panel)] == text)
        return;
    m_panels[size_t(panel)] = text;
    emit panelChanged(panel, text);
    // Inside a batch panelChanged still goes out for each panel; only panelsUpdated waits for the
    // outermost end.
    if (m_updateDepth == 0)
        emit panelsUpdated();
}

void MainWindowState::beginPanelUpdate()
{
    ++m_updateDepth;
}

void MainWindowState::endPanelUpdate()
{
    // An end without a begin is ignored, so the depth never goes below zero.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        emit panelsUpdated();
}
