#pragma once
// The extensions a server lists in its answer to FEAT (RFC 2389): a
// multi-line 211 reply whose inner lines each start with a blank and name
// one feature, optionally followed by parameters ("MLST type*;size*;").
// Names compare without regard to case; parameters are kept as sent.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

class FtpFeatures
{
public:
    // lines: every line of the reply, the opening "211-" and closing "211 "
    // lines included; lines that do not start with a blank are not features.
    static FtpFeatures fromReplyLines(const QList<QByteArray>& lines);

    bool has(QByteArrayView name) const;
    QByteArray parameters(QByteArrayView name) const; // empty when absent or bare
    QList<QByteArray> names() const;                  // upper case, sorted
    bool isEmpty() const { return m_features.isEmpty(); }

private:
    QHash<QByteArray, QByteArray> m_features; // upper-case name -> parameters
};
