#pragma once
// A small turning arc: the connect panel's animation, painted by the program
// so that no movie file has to ship with it.

#include <QTimer>
#include <QWidget>

class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};
