#pragma once
// The start-up window: borderless, on top, centred, 302 x 92 pixels, the
// program's picture with the version (upper right) and what is being
// loaded (lower left, red). StartupSplash shows it only once start-up has
// taken ShowAfterMs, so a quick start never flashes it.

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QLabel;

class SplashWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SplashWindow(const QString& version);
    void setAction(const QString& text);
    QString action() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_action;
    QLabel* m_version;
};

class StartupSplash
{
public:
    // Start-up shorter than this is over before a splash could be read.
    static constexpr int ShowAfterMs = 500;

    // clock: started when the program started.
    StartupSplash(const QString& version, const QElapsedTimer& clock, int showAfterMs = ShowAfterMs);
    ~StartupSplash();
    StartupSplash(const StartupSplash&) = delete;
    StartupSplash& operator=(const StartupSplash&) = delete;

    // What start-up does now, on the running program's splash (if any);
    // shows the splash when start-up has taken long enough by now.
    static void report(const QString& text);
    void setAction(const QString& text);
    // Hides and destroys the window; start-up is over.
    void finish();
    SplashWindow* window() const { return m_window; }

private:
    QString m_version;
    QElapsedTimer m_clock;
    int m_showAfterMs;
    SplashWindow* m_window = nullptr;
    bool m_finished = false;
    static StartupSplash* s_current;
};
