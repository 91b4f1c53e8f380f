#pragma once
// The seven-panel status bar. Each panel shows the text that
// MainWindowState holds for it; the per cent panel is drawn as a progress bar.
// The caret panel changes with every key typed: while its text keeps
// changing it is redrawn at most once per CaretIntervalMs, the first change
// of a run at once and the last one when the interval is over.

#include "common/MainWindowState.h"

#include <QStatusBar>
#include <array>
#include <optional>

class ProgressPanel;
class QLabel;
class QTimer;

class StatusBarView : public QStatusBar
{
    Q_OBJECT
public:
    static constexpr int PanelCount = MainWindowState::PanelCount;
    static constexpr std::array<int, PanelCount> InitialWidths{60, 65, 400, 100, 100, 70, 80};
    static constexpr int CaretIntervalMs = 50;

    explicit StatusBarView(MainWindowState& state, QWidget* parent = nullptr);

    // What the panel shows, or is about to show once the caret panel's
    // interval is over.
    QString panelText(int panel) const;
    int panelWidth(int panel) const;
    void setPanelWidth(int panel, int width);
    // Widens the panel to its text plus 10 pixels; never narrows it.
    void widenToText(int panel);
    QWidget* panelWidget(int panel) const;
    ProgressPanel* progressPanel() const { return m_progress; }
    // How much wider the panels right of the message panel are than at the start.
    int rightPanelsExtra() const;

    // The padlock in the connection panel: shown while connected, closed
    // for an encrypted session; its tool tip names the protocol and cipher.
    QLabel* sessionLock() const { return m_lock; }

signals:
    void rightPanelsWidened();
    // The padlock was clicked: show what protects the session.
    void sessionLockClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeLock();
    void showPanel(int panel, const QString& text);
    void showSecurity();
    void showCaret();
    void showPendingTexts();

    MainWindowState& m_state;
    std::array<QLabel*, PanelCount> m_labels{};
    ProgressPanel* m_progress = nullptr;
    QLabel* m_lock = nullptr;
    QTimer* m_caretInterval = nullptr;
    bool m_caretPending = false;
    QString m_pendingCaret;
    std::array<std::optional<QString>, PanelCount> m_pendingText{};
};
