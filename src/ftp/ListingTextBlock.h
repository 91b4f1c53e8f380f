#pragma once
// The short texts of a listing's rows (names, the bytes of names, large
// sizes, exact times) laid out back to back in a few shared blocks instead
// of one allocation each. Every text handed out is an ordinary QString or
// QByteArray that holds a reference to its block: the rows stay plain
// values, and a block goes when the last row using it goes. A row kept
// alone after its listing keeps its block (a few KB) alive with it.
//
// A block is written only while this object holds it and only past the
// texts handed out so far, so no text ever sees its bytes change; a text
// that is later changed by its owner detaches as any shared text does.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

class ListingTextBlock
{
public:
    ListingTextBlock() = default;
    // A copy would write into the same block as the original.
    ListingTextBlock(const ListingTextBlock&) = delete;
    ListingTextBlock& operator=(const ListingTextBlock&) = delete;

    QString latin1(QByteArrayView text);
    QString text(QStringView text);
    QByteArray bytes(QByteArrayView bytes);

private:
    // Blocks start small, so that one line parsed alone costs little, and
    // grow to kMaxUnits; texts of more than a quarter of that get their own.
    static constexpr qsizetype kFirstUnits = 64;
    static constexpr qsizetype kMaxUnits = 8192;

    char16_t* reserveChars(qsizetype n);
    char* reserveBytes(qsizetype n);

    QString m_chars;
    char16_t* m_charBase = nullptr;
    qsizetype m_charsUsed = 0;
    QByteArray m_bytes;
    char* m_byteBase = nullptr;
    qsizetype m_bytesUsed = 0;
};
