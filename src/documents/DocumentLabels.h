#pragma once
// Short texts that describe a document to the user: its encoding and
// line-break style for the status bar, and the part of its folder that tells
// same-named documents apart in the tab captions.

#include "documents/DocumentText.h"

#include <QString>
#include <QStringList>

// "UTF-8", "UTF-8 with BOM" or "8-bit".
QString EncodingName(const DocumentEncoding& encoding);

// "LF", "CRLF" or "CR" when every line break of the text is of that kind,
// "Mixed" when they differ; a text without line breaks has the style it
// would be saved with (fallback).
QString LineBreakName(const char* data, qsizetype size, LineBreak fallback);

// For each folder ("/" separated), the shortest trailing part that no other
// folder of the list ends with: the whole folder when it needs all of it
// ("/www"), else "…/" and the part ("…/a/www"). Equal folders keep the whole.
QStringList DistinguishingFolders(const QStringList& folders);
