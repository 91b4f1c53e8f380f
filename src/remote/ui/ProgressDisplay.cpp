/*
 * Feeds the status panels from one session's signals and hands a requested abort back to the
 * running transfer. A transfer's start stores its offset; a download's display opens at once, an
 * upload's on readyToTransmit. Each progress event then goes through ftpProgress, which measures
 * against the sample tick and byte count kept in MainWindowState. Nothing here ends the display by
 * itself: the owner calls endProgressDisplay.
 */
#include "remote/ui/ProgressDisplay.h"

#include "common/MainWindowState.h"
#include "remote/RemoteSession.h"

namespace {
constexpr quint32 kPanelIntervalMs = 500;
constexpr quint32 kRateIntervalMs = 2000;
} // namespace

ProgressDisplay::ProgressDisplay(MainWindowState& state, QObject* parent) : QObject(parent), m_state(state) {}

ProgressDisplay::ProgressDisplay(MainWindowState& state, RemoteSession& session, QObject* parent)
    : QObject(parent), m_state(state)
{
    setSession(session);
}

void ProgressDisplay::setSession(RemoteSession& session)
{
    // Without this the former session would go on driving the same panels, and setting one session
    // twice would handle each event twice.
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections = {
        connect(&session, &RemoteSession::progress, this, &ProgressDisplay::ftpProgress),
        connect(&session, &RemoteSession::transferStarted, this, &ProgressDisplay::transferStarted),
        connect(&session, &RemoteSession::readyToTransmit, this, [this](bool*) { startProgressDisplay(); })};
}

void ProgressDisplay::clearPanels()
{
    m_state.setPanelText(MainWindowState::PercentPanel, QStringLiteral("0"));
    m_state.setPanelText(MainWindowState::SizePanel, QString());
    m_state.setPanelText(MainWindowState::RatePanel, QString());
}

void ProgressDisplay::startProgressDisplay()
{
    m_state.setBusy(true);
    m_state.ProgressActive = true;
    m_state.ProgressSampleTick = MainWindowState::tickNow();
    m_state.ProgressSampleBytes = 0;
    m_state.beginPanelUpdate();
    clearPanels();
    m_state.endPanelUpdate();
}

void ProgressDisplay::endProgressDisplay()
{
    // Cleared so that a display started without a transferStarted does not count from the old
    // offset.
    m_restartOffset = 0;
    m_state.ProgressActive = false;
    m_state.touchActivity();
    m_state.beginPanelUpdate();
    clearPanels();
    m_state.endPanelUpdate();
    m_state.setBusy(false);
}

void ProgressDisplay::transferStarted(bool upload, qint64 offset)
{
    m_restartOffset = offset;
    // An upload's display starts when its data are ready to go.
    if (!upload)
        startProgressDisplay();
}

// Division rounds down: 1999 of 2000 bytes gives 99. An unknown size (0 or less) gives an empty
// text, and ftpProgress then leaves the panel as it is.
QString ProgressDisplay::percentText(qint64 bytes, qint64 expected)
{
    // 64-bit product: a file of several gigabytes still gives the right figure.
    return expected > 0 ? QString::number(bytes * 100 / expected) : QString();
}

QString ProgressDisplay::kilobytesText(qint64 bytes, qint64 expected)
{
    return QStringLiteral("%1/%2 KB ").arg(bytes / 1024).arg(expected / 1024);
}

QString ProgressDisplay::rateText(qint64 bytesSinceSample, quint32 elapsedMs)
{
    const double seconds = elapsedMs / 1000.0;
    // Whole kilobytes are taken first: 5000 bytes in 2500 ms count as 4 KB, shown as 1.6.
    const double rate = seconds > 0 ? double(bytesSinceSample / 1024) / seconds : 0.0;
    return QString::number(rate, 'f', 1) + QStringLiteral(" KB/s ");
}

void ProgressDisplay::ftpProgress(qint64 bytes, bool* abort)
{
    m_state.touchActivity();
    const quint32 now = MainWindowState::tickNow();
    const quint32 elapsed = now - m_state.ProgressSampleTick; // wraps like a tick count
    // The tick moves only with a rate sample. Events at 600, 1500 and 2100 ms all update percent
    // and size, the last also the rate; the next update then waits until after 2600.
    if (m_state.ProgressActive && bytes > 0 && elapsed > kPanelIntervalMs) {
        m_state.beginPanelUpdate();
        const qint64 whole = m_restartOffset + bytes;
        const QString percent = percentText(whole, m_state.ExpectedTransferSize);
        if (!percent.isEmpty())
            m_state.setPanelText(MainWindowState::PercentPanel, percent);
        m_state.setPanelText(MainWindowState::SizePanel, kilobytesText(whole, m_state.ExpectedTransferSize));
        if (elapsed > kRateIntervalMs) {
            m_state.setPanelText(MainWindowState::RatePanel,
                                 rateText(bytes - m_state.ProgressSampleBytes, elapsed));
            m_state.ProgressSampleTick = now;
            m_state.ProgressSampleBytes = bytes;
        }
        m_state.endPanelUpdate();
    }
    // Outside the time check, so an abort takes effect at the next event even when no panel is
    // due. Clearing the flag keeps it from stopping the following transfer too.
    if (m_state.AbortRequested) {
        if (abort)
            *abort = true;
        m_state.AbortRequested = false;
    }
}
