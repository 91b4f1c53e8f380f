#pragma once
// Finding and double-clicking a row of the real remote list by the name it
// shows, as a user does.

#include <QString>

class RemoteListView;

// The row showing name, or -1.
int rowOf(RemoteListView* list, const QString& name);
// A click, then a double-click on the row's centre; false when no row shows name.
bool doubleClickRow(RemoteListView* list, const QString& name);
