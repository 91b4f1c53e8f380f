#pragma once
// The transfer queue list at the bottom of the remote pane. Hidden means
// height 0; Tag keeps the last visible height, which showing restores
// (DefaultHeight when it is not positive). Height and Tag are layout values
// the main window stores between runs.

#include <QTreeView>

class TransferQueueModel;

class TransferQueueView : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int DefaultHeight = 69;

    explicit TransferQueueView(TransferQueueModel* model, QWidget* parent = nullptr);

    int queueHeight() const { return m_height; }
    void setQueueHeight(int height);
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    bool isQueueHidden() const { return m_height <= 0; }
    // In the window the queue sits in a splitter the user can drag: the
    // view then asks for its height (queueHeightRequested) instead of
    // fixing it, and learns the dragged height through noteDraggedHeight.
    void setSplitterManaged(bool on);
    void noteDraggedHeight(int height) { m_height = qMax(0, height); }
    // Both do nothing when the view already is in that state, so a hidden
    // view never overwrites its remembered height with 0.
    void showQueue();
    void hideQueue();

signals:
    void queueHeightRequested(int height);

private:
    bool m_splitterManaged = false;
    int m_height = 0;
    int m_tag = 0;
};
