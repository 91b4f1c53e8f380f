/*
 * Rotates each byte by an amount that depends on the key's byte sum and on the key byte at hand.
 */
#include "config/PasswordScrambler.h"

namespace {

quint8 rotateRight(quint8 b, int n)
{
    return n == 0 ? b : quint8((b >> n) | (b << (8 - n)));
}
quint8 rotateLeft(quint8 b, int n)
{
    return n == 0 ? b : quint8((b << n) | (b >> (8 - n)));
}

} // namespace

QByteArray ScramblePassword(const QByteArray& text, const QByteArray& key, bool scramble)
{
    unsigned sum = 0;
    for (char c : key)
        sum += quint8(c);

    QByteArray out = text;
    qsizetype j = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Positions are counted from 1: position i + 1 is odd when i is even.
        const unsigned k = key.isEmpty() ? unsigned(i + 1) : quint8(key.at(j));
        // With the key "AB" sum is 65 + 66 = 131: the first byte turns by (131 + 65) % 8 = 4 bits,
        // the second by 5.
        const int amount = int((sum + k) % 8);
        const bool oddPosition = (i % 2) == 0;
        const quint8 b = quint8(out.at(i));
        // Undoing uses the same amounts and only swaps the directions.
        const bool right = oddPosition == scramble;
        out[i] = char(right ? rotateRight(b, amount) : rotateLeft(b, amount));
        if (!key.isEmpty() && ++j >= key.size())
            j = 0;
    }
    return out;
}
