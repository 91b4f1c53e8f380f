#pragma once
// The sort order of the remote list. The parent-folder row ".." is always
// first. By name (also when no column is set): folders and links before
// files, then names without regard to case; descending reverses the names
// only. By size: the number in RawSize. By date: folders and links first,
// then the "dd.mm.yyyy hh:nn" time; rows whose date cannot be read go before
// the others in the group. By attributes: the text, case included.
// The order is a strict weak ordering, so it is safe for std::sort; the model
// sorts stably, keeping the listing's order among equal rows.

#include "remote/RemoteEntry.h"

#include <QDateTime>

enum RemoteColumn {
    ColumnName = 0,
    ColumnSize = 1,
    ColumnModified = 2,
    ColumnAttributes = 3,
    ColumnCount = 4
};

// Negative when a goes before b, positive when after, 0 when equal.
int ListViewCompare(const RemoteEntry& a, const RemoteEntry& b, int sortColumn, bool descending);

// What ListViewCompare reads of a row, worked out once so that sorting a
// large listing compares plain numbers. The keys are sorted themselves, so
// the comparisons stay in one small contiguous array and reach a row's name
// only where the first twelve code units of two names tie.
struct RemoteSortKey
{
    static constexpr int kPrefixWords = 3;
    RemoteSortKey(const RemoteEntry& entry, int sortColumn, int row = 0);
    const RemoteEntry* entry;
    union {
        qint64 number;                // Size and Modified columns: the size or the time
        quint64 prefix[kPrefixWords]; // Name column: the lower-case name's first code units, in text order
    };
    int row;     // the row's position before sorting
    qint8 group; // 0 folders and links, 1 files
    bool parent;
};
int CompareSortKeys(const RemoteSortKey& a, const RemoteSortKey& b, int sortColumn, bool descending);

// The time of a Modified text in the form "dd.mm.yyyy hh:nn"; invalid when
// the text has another form.
QDateTime ParseModified(const QString& text);
