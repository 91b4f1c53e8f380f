#pragma once
// Line breaks of an ASCII transfer: CRLF on the wire, the local convention
// on disk. Fed chunk by chunk; a CR at the end of one chunk waits for the
// next, so a CR LF split between two chunks is still one line break.
//
// From the wire, CR LF (and a bare LF some servers send) becomes the local
// break; a CR not followed by LF is data and stays. To the wire, every LF not
// already preceded by CR becomes CR LF, so a file that holds CR LF already is
// not doubled.

#include <QByteArray>
#include <QByteArrayView>

class LineBreakConverter
{
public:
    enum Direction { FromWire, ToWire };

    // The break files use on this system: "\r\n" on Windows, "\n" elsewhere.
    static QByteArray localBreak();

    explicit LineBreakConverter(Direction direction, QByteArray local = localBreak());

    // The converted bytes of the next chunk (may hold back a final CR).
    QByteArray convert(QByteArrayView chunk);
    // What was held back, at the end of the data.
    QByteArray finish();

private:
    Direction m_direction;
    QByteArray m_local;
    bool m_pendingCr = false; // FromWire: a CR whose next byte is still to come
    bool m_lastWasCr = false; // ToWire: the byte before the chunk was CR
};
