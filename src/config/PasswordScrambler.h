#pragma once
// Reversible scrambling of stored site passwords: each byte is rotated
// within its 8 bits by an amount taken from the key (odd positions one way,
// even positions the other). The length and the number of 1 bits of every
// byte are kept, so no byte other than 0 becomes 0. This only keeps
// passwords from being read at a glance; it is not encryption.

#include <QByteArray>

// scramble == true scrambles, false undoes it. The key repeats along the
// text; with an empty key the rotation comes from the position alone.
QByteArray ScramblePassword(const QByteArray& text, const QByteArray& key, bool scramble);
