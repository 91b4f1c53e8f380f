#pragma once
// The line-break style of each document's text as it is now ("LF", "CRLF",
// "CR", "Mixed"), for the status bar. Counting reads the whole text, so the
// count is kept until the text changes, and a long text is counted again
// once typing pauses rather than at every key (the last count shows
// meanwhile; counted() says when a new one is there).

#include <QHash>
#include <QObject>
#include <QString>

class DocumentTab;

class LineBreakCounter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString name(DocumentTab* tab);
    // The tab's text is about to change.
    void invalidate(const QObject* tab);
    void forget(const QObject* tab) { m_counts.remove(tab); }

    // Texts up to this size are counted at once.
    static constexpr qsizetype CountAtOnce = qsizetype(1) << 20;
    static constexpr int PauseMs = 500;

signals:
    void counted();

private:
    struct Count
    {
        QString name;
        bool current = false; // false: the text changed since it was counted
        bool scheduled = false;
    };
    QHash<const QObject*, Count> m_counts;
};
