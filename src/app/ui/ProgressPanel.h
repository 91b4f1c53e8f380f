#pragma once
// The per cent panel: its text is a percentage drawn as a navy bar on silver,
// one pixel per unit, one pixel inside the panel's edges.

#include <QWidget>

class ProgressPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The text read as a whole number; 0 when it is not one.
    int percent() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
