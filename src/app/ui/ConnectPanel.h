#pragma once
// The small raised panel shown while a connection is being made: the bold
// "Connecting..." label, a spinner that turns only while the panel is shown,
// and the abort image whose click asks for the connection attempt to end.

#include <QFrame>

class QLabel;
class Spinner;

class ConnectPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ConnectPanel(QWidget* parent = nullptr);

    QLabel* labelConnecting() const { return m_label; }
    QWidget* abortImage() const { return m_abort; }
    bool isAnimating() const;

signals:
    void abortClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_label;
    Spinner* m_spinner;
    QWidget* m_abort;
    bool m_sized = false;
};
