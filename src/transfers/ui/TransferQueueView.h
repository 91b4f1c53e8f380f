#pragma once
// The transfer queue list at the bottom of the remote pane. Hidden means
// height 0; Tag keeps the last visible height, which showing restores
// (DefaultHeight when it is not positive). Height and Tag are layout values
// the main window stores between runs. Its context menu offers "Resume",
// "Restart" and "Remove" for the failed entry under the mouse (the current
// row); they are enabled only for a failed entry.

#include <QTreeView>

class QAction;
class TransferQueueModel;

class TransferQueueView : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int DefaultHeight = 69;

    explicit TransferQueueView(TransferQueueModel* model, QWidget* parent = nullptr);

    int queueHeight() const { return m_height; }
    void setQueueHeight(int height);
    int tag() const { return m_tag; }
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

    QAction* resumeAction() const { return m_resume; }
    QAction* restartAction() const { return m_restart; }
    QAction* removeAction() const { return m_remove; }

signals:
    void queueHeightRequested(int height);
    // The row of a failed entry the user chose to resume, restart or remove.
    void resumeRequested(int row);
    void restartRequested(int row);
    void removeRequested(int row);

private:
    void updateEntryActions();
    int failedCurrentRow() const;

    QAction* m_resume = nullptr;
    QAction* m_restart = nullptr;
    QAction* m_remove = nullptr;
    bool m_splitterManaged = false;
    int m_height = 0;
    int m_tag = 0;
};
