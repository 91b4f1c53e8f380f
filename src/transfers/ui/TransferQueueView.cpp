#include "transfers/ui/TransferQueueView.h"

#include "transfers/TransferQueueModel.h"

#include <QHeaderView>
#include <QStyle>

TransferQueueView::TransferQueueView(TransferQueueModel* model, QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("TransferQueue"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setModel(model);
    header()->setStretchLastSection(true);
    header()->resizeSection(TransferQueueModel::SourceColumn, 200);
    if (model)
        model->setDirectionIcons(style()->standardIcon(QStyle::SP_ArrowUp),
                                 style()->standardIcon(QStyle::SP_ArrowDown));
    setQueueHeight(0);
}

void TransferQueueView::setQueueHeight(int height)
{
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
    m_tag = m_height;
    setQueueHeight(0);
}
