#pragma once
// The connect panel's abort button: a drawn stop mark with the hint
// "Abort" and a hand pointer, which stays a hand while the rest of the
// application shows the busy pointer.

#include <QWidget>

class AbortImage : public QWidget
{
    Q_OBJECT
public:
    explicit AbortImage(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_overrode = false;
};
