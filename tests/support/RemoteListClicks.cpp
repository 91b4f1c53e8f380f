/*
 * Looks a row up by the text of its first column and clicks it with simulated mouse events on the
 * list's viewport.
 */
#include "support/RemoteListClicks.h"

#include "remote/ui/RemoteListView.h"

#include <QTest>

int rowOf(RemoteListView* list, const QString& name)
{
    QAbstractItemModel* model = list->model();
    for (int r = 0; model && r < model->rowCount(); ++r) {
        if (model->index(r, 0).data().toString() == name)
            return r;
    }
    return -1;
}

bool doubleClickRow(RemoteListView* list, const QString& name)
{
    const int row = rowOf(list, name);
    if (row < 0)
        return false;
    const QModelIndex index = list->model()->index(row, 0);
    // visualRect() is relative to the viewport, so the row is scrolled into view before its centre
    // is taken; otherwise the clicks could land outside.
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}
