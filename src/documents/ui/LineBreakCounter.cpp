/*
 * Names the line breaks of a tab's text and caches the name until invalidate marks it old. For a
 * long text the old name is returned at once, and a timer counts later and emits counted().
 */
#include "documents/ui/LineBreakCounter.h"

#include "documents/DocumentLabels.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"

#include <QPointer>
#include <QTimer>

void LineBreakCounter::invalidate(const QObject* tab)
{
    // A tab never asked about has no entry, and none is made here.
    if (auto it = m_counts.find(tab); it != m_counts.end())
        it->current = false;
}

QString LineBreakCounter::name(DocumentTab* tab)
{
    if (!tab || !tab->Editor)
        return {};
    Count& count = m_counts[tab];
    if (count.current)
        return count.name;
    const long length = tab->Editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // Without an earlier name there is nothing to show meanwhile, so even a long text is counted
    // now.
    if (length > CountAtOnce && !count.name.isEmpty()) {
        if (!count.scheduled) {
            count.scheduled = true;
            QTimer::singleShot(PauseMs, this, [this, guard = QPointer<DocumentTab>(tab)] {
                // The tab may have been destroyed during the pause.
                if (!guard || !m_counts.contains(guard))
                    return;
                Count& later = m_counts[guard];
                later.scheduled = false;
                later.name.clear(); // counts now, whatever the length
                name(guard);
                emit counted();
            });
        }
        return count.name;
    }
    // Read in place: a copy of a long text would cost as much again.
    const char* text = static_cast<const char*>(
        tab->Editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    count.name = LineBreakName(text, text ? length : 0, tab->Encoding.Eol);
    count.current = true;
    return count.name;
}
