#pragma once
// The text form of a hot key as the settings keep it: "Shift+", "Ctrl+",
// "Alt+" in this order, each only when held, then the key's name: letters
// and digits as themselves, F1..F12, and short names such as "BkSp",
// "PgUp", "Del", "Enter". Reading accepts any case and the modifiers in any
// order; an empty or unreadable text is no hot key (an empty sequence).

#include <QKeySequence>
#include <QString>

QString HotKeyToText(const QKeySequence& key);
QKeySequence HotKeyFromText(const QString& text);
