#include "transfers/ui/TransferQueueView.h"

#include "transfers/TransferQueueModel.h"

#include <QAction>
#include <QHeaderView>
#include <QStyle>

TransferQueueView::TransferQueueView(TransferQueueModel* model, QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("TransferQueue"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setModel(model);
    const auto makeAction = [this](const char* name, const QString& text,
                                   void (TransferQueueView::*request)(int)) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, request] {
            const int row = failedCurrentRow();
            if (row >= 0)
                emit(this->*request)(row);
        });
        addAction(action);
        return action;
    };
    m_resume = makeAction("popQueueResume", QStringLiteral("Resume"), &TransferQueueView::resumeRequested);
    m_restart =
        makeAction("popQueueRestart", QStringLiteral("Restart"), &TransferQueueView::restartRequested);
    m_remove = makeAction("popQueueRemove", QStringLiteral("Remove"), &TransferQueueView::removeRequested);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this, &TransferQueueView::updateEntryActions);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TransferQueueView::updateEntryActions);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TransferQueueView::updateEntryActions);
    }
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TransferQueueView::updateEntryActions);
    updateEntryActions();
    header()->setStretchLastSection(true);
    header()->resizeSection(TransferQueueModel::SourceColumn, 200);
    if (model)
        model->setDirectionIcons(style()->standardIcon(QStyle::SP_ArrowUp),
                                 style()->standardIcon(QStyle::SP_ArrowDown));
    setQueueHeight(0);
}

int TransferQueueView::failedCurrentRow() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.data(TransferQueueModel::FailureRole).toString().isEmpty())
        return -1;
    return current.row();
}

void TransferQueueView::updateEntryActions()
{
    const bool failed = failedCurrentRow() >= 0;
    for (QAction* action : {m_resume, m_restart, m_remove})
        action->setEnabled(failed);
}

void TransferQueueView::setQueueHeight(int height)
{
    // Stored before the signal, so a slot that reads queueHeight() gets the new value; -5 becomes
    // 0.
    m_height = qMax(0, height);
    if (m_splitterManaged)
        emit queueHeightRequested(m_height);
    else
        setFixedHeight(m_height);
}

void TransferQueueView::setSplitterManaged(bool on)
{
    m_splitterManaged = on;
    if (on) {
        // A fixed height would keep the splitter from resizing it.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Applies the same height again under the new mode, as a request or as a fixed height.
    setQueueHeight(m_height);
}

void TransferQueueView::showQueue()
{
    if (isQueueHidden())
        setQueueHeight(m_tag > 0 ? m_tag : DefaultHeight);
}

void TransferQueueView::hideQueue()
{
    if (isQueueHidden())
        return;
    // Saved first, because setQueueHeight(0) overwrites m_height: hiding at 120 leaves Tag at 120,
    // and the next show returns to 120.
    m_tag = m_height;
    setQueueHeight(0);
}
